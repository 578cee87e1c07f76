// The shell-event module, loaded on demand by the frame so that pages which never listen to the
// window's events do not carry it.
import { listenThroughBridge, shellBridge, type ShellEventHandler, type Unlisten } from "./bridge";

export function listen<T>(event: string, handler: ShellEventHandler<T>): Promise<Unlisten> {
  return listenThroughBridge(shellBridge(), event, handler);
}
