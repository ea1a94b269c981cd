import { LicencesPanel } from '../privacy/Licences';

export function Root() {
  return <LicencesPanel />;
}
