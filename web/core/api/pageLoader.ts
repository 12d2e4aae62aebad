// Full page loads made by the API client (the 401 rule). Kept in one object so
// that tests can observe them; jsdom cannot navigate.
export const pageLoader = {
  load(url: string): void {
    window.location.assign(url);
  },
};
