// The licences text, generated at build time; kept in its own module so the page loads it only
// when someone opens the list.
export { default } from 'virtual:third-party-licences';
