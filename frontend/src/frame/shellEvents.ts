// Subscribing to the window shell's events from components: returns at once with a function that
// ends the subscription, whether or not the asynchronous registration has finished by then.
import { listenThroughBridge, shellBridge, type ShellEventHandler, type Unlisten } from "./shell/bridge";

export * from "./shell/bridge";

export function subscribeShellEvent<T>(event: string, handler: ShellEventHandler<T>): Unlisten {
  let ended = false;
  let unlisten: Unlisten | undefined;
  const register = async (): Promise<Unlisten> => {
    try {
      const module = await import("./shell/event");
      return await module.listen<T>(event, handler);
    } catch {
      // The module could not be loaded: subscribe through the global object directly.
      return listenThroughBridge<T>(shellBridge(), event, handler);
    }
  };
  register()
    .then((stop) => {
      if (ended) stop();
      else unlisten = stop;
    })
    .catch(() => undefined);
  return () => {
    ended = true;
    unlisten?.();
    unlisten = undefined;
  };
}
