import { useEffect, useLayoutEffect, useRef } from 'react';

import { followRun } from '../backend/followRun.js';

/**
 * Hears a shell event for as long as the component is shown. `listenTo` is one of the backend's `on…` calls (a
 * module function, so the listening starts once), `handler` receives what it delivers; the latest handler is the one
 * called. A listening that cannot start is written to the console after `failureText`, when one is given.
 */
export function useShellEvent(listenTo, handler, failureText) {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });

  useEffect(() => {
    const following = followRun([[listenTo, (...delivered) => latest.current(...delivered)]]);
    following.ready.catch((failure) => {
      if (failureText) console.error(failureText, failure);
    });
    return () => {
      following.stop();
    };
  }, [listenTo, failureText]);
}
