import { useState } from 'react';
import { vaultApi } from '../client';
import { useAnswer } from '../useCommand';

/** Whether this is a test build: false until the shell answers, and false if it can't. */
export function useTestBuild(): boolean {
  const [testBuild, setTestBuild] = useState(false);
  useAnswer(vaultApi.isTestBuild, (answer) => setTestBuild(answer === true));
  return testBuild;
}
