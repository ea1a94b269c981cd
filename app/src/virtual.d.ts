declare module 'virtual:third-party-licences' {
  const text: string;
  export default text;
}
declare module 'virtual:licence-facts' {
  export const mplComponents: string[];
}
