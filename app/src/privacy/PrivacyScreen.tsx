import { EarlyAccessNote, LicencesPanel } from './Licences';
import { LookPanel } from './LookPanel';

export function PrivacyScreen() {
  return (
    <>
      <LookPanel />
      <section className="panel" id="check-yourself">
        <h2>What this app can reach</h2>
        <EarlyAccessNote />
        <LicencesPanel />
      </section>
    </>
  );
}
