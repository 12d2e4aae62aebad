// Stands in for the page until it is built: the route shows nothing.
export default function JobsPage() {
  return null;
}
