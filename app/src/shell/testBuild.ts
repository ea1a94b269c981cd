import { useEffect, useState } from 'react';
import { vaultApi } from '../client';

/** Whether this is a test build: false until the shell answers, and false if it can't. */
export function useTestBuild(): boolean {
  const [testBuild, setTestBuild] = useState(false);
  useEffect(() => {
    let live = true;
    vaultApi
      .isTestBuild()
      .then((answer) => live && setTestBuild(answer === true))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return testBuild;
}
