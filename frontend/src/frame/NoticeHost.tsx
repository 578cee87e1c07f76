import { useEffect, useRef, useState, type ReactNode } from "react";
import { CircleCheck, CircleX, Info, TriangleAlert, X } from "lucide-react";
import {
  dismissNotice,
  getNoticeState,
  subscribeNotices,
  type ConfirmRequest,
  type Notice,
  type NoticeKind,
  type NoticeState,
} from "./notices";

const KIND_LOOK: Record<NoticeKind, { box: string; icon: ReactNode }> = {
  error: {
    box: "border-rose-500/50 bg-[#2a1416]",
    icon: <CircleX className="h-5 w-5 text-rose-400" aria-hidden="true" />,
  },
  warning: {
    box: "border-amber-500/50 bg-[#2a2214]",
    icon: <TriangleAlert className="h-5 w-5 text-amber-400" aria-hidden="true" />,
  },
  success: {
    box: "border-emerald-500/50 bg-[#132a1f]",
    icon: <CircleCheck className="h-5 w-5 text-emerald-400" aria-hidden="true" />,
  },
  info: {
    box: "border-sky-500/50 bg-[#14212a]",
    icon: <Info className="h-5 w-5 text-sky-400" aria-hidden="true" />,
  },
};

function NoticeCard({ notice }: { notice: Notice }) {
  const look = KIND_LOOK[notice.kind];
  return (
    <div
      role={notice.kind === "error" ? "alert" : "status"}
      data-kind={notice.kind}
      className={`pointer-events-auto flex items-start gap-3 rounded-xl border px-4 py-3 text-[#f4f0e7] shadow-[0_12px_32px_rgba(0,0,0,0.45)] ${look.box}`}
    >
      <span className="mt-0.5 flex-none">{look.icon}</span>
      <div className="min-w-0 flex-1">
        <p className="m-0 text-[13px] font-bold leading-snug">{notice.title}</p>
        {notice.detail ? (
          <p className="m-0 mt-1 text-[11px] leading-relaxed break-words text-slate-400">{notice.detail}</p>
        ) : null}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={() => dismissNotice(notice.id)}
        className="flex-none rounded-md border-0 bg-transparent p-1 text-slate-400 hover:text-white"
      >
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
    </div>
  );
}

export function ConfirmDialog({ request }: { request: ConfirmRequest }) {
  const [ticked, setTicked] = useState(false);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const needsTick = Boolean(request.checkboxLabel);
  const hasDetails = Boolean(request.details && request.details.length > 0);
  const titleId = `confirm-title-${request.id}`;
  const messageId = `confirm-message-${request.id}`;

  useEffect(() => {
    (needsTick ? cancelRef.current : confirmRef.current)?.focus();
  }, [needsTick]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        request.resolve(false);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [request]);

  return (
    <div
      className="fixed inset-0 z-[400] flex items-center justify-center bg-black/70 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) request.resolve(false);
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={request.title ? titleId : messageId}
        className={`w-full ${hasDetails ? "max-w-lg" : "max-w-md"} rounded-2xl border bg-[#20262a] p-6 text-[#f4f0e7] shadow-[0_24px_64px_rgba(0,0,0,0.6)] ${
          request.danger ? "border-amber-500/70" : "border-[#39434a]"
        }`}
      >
        {request.title ? (
          <h2 id={titleId} className="m-0 mb-3 flex items-center gap-2 text-base font-bold">
            {request.danger ? <TriangleAlert className="h-5 w-5 flex-none text-amber-400" aria-hidden="true" /> : null}
            {request.title}
          </h2>
        ) : null}
        <p id={messageId} className="m-0 text-[13px] leading-relaxed text-[#d9d5cc]">
          {request.message}
        </p>
        {hasDetails ? (
          <ul className="mt-3 mb-0 list-disc space-y-1.5 pl-5 text-[12px] leading-relaxed text-[#aab4b8]">
            {request.details!.map((item, index) => (
              <li key={index}>
                {item.label ? <strong className="text-[#f4f0e7]">{item.label}: </strong> : null}
                {item.text}
              </li>
            ))}
          </ul>
        ) : null}
        {needsTick ? (
          <label className="mt-4 flex cursor-pointer items-start gap-2.5 text-[12px] leading-snug">
            <input
              type="checkbox"
              checked={ticked}
              onChange={(event) => setTicked(event.target.checked)}
              className="mt-0.5 h-4 w-4 accent-amber-400"
            />
            <span>{request.checkboxLabel}</span>
          </label>
        ) : null}
        <div className="mt-6 flex justify-end gap-3">
          <button
            ref={cancelRef}
            type="button"
            onClick={() => request.resolve(false)}
            className="rounded-lg border border-[#39434a] bg-transparent px-4 py-2 text-[12px] font-semibold text-[#d9d5cc] hover:bg-white/5"
          >
            {request.cancelLabel}
          </button>
          <button
            ref={confirmRef}
            type="button"
            disabled={needsTick && !ticked}
            onClick={() => request.resolve(true)}
            className={`rounded-lg border-0 px-4 py-2 text-[12px] font-bold disabled:opacity-45 ${
              request.danger ? "bg-rose-500 text-white hover:bg-rose-400" : "bg-amber-400 text-[#262516] hover:bg-amber-300"
            }`}
          >
            {request.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

export function NoticeHost() {
  const [state, setState] = useState<NoticeState>(getNoticeState);
  useEffect(() => subscribeNotices(setState), []);
  const pending = state.confirms[0];
  return (
    <>
      {/* Always present, so that assistive technology is listening before the first notice. */}
      <div
        aria-live="assertive"
        className="pointer-events-none fixed bottom-4 left-1/2 z-[300] flex w-[min(380px,calc(100vw-2rem))] -translate-x-1/2 flex-col gap-2"
      >
        {state.notices.map((notice) => (
          <NoticeCard key={notice.id} notice={notice} />
        ))}
      </div>
      {pending ? <ConfirmDialog key={pending.id} request={pending} /> : null}
    </>
  );
}
