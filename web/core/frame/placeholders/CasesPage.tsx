// Stands in for the page until it is built: the route shows nothing.
export default function CasesPage() {
  return null;
}
