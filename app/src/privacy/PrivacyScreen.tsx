import { DeviceUnlockPanel } from './DeviceUnlockPanel';
import { FeedbackPanel } from './FeedbackPanel';
import { HandOffPanel } from './HandOffPanel';
import { LookPanel } from './LookPanel';
import { ReachPanel } from './ReachPanel';

export function PrivacyScreen() {
  return (
    <>
      <LookPanel />
      <HandOffPanel />
      <DeviceUnlockPanel />
      <ReachPanel />
      <FeedbackPanel />
    </>
  );
}
