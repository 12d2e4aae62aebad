import { AppLink } from "../../core/ui/links.tsx";
import type { ChatAttachment, ChatDraft, ChatMessage } from "../../core/api/types.ts";
import { formatListDate, formatSize } from "../../core/format/index.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { answerFileName, fileBadge } from "./chatLogic.ts";
import { AnswerMarkdown } from "./Markdown.tsx";

function FileChipBody({ name, type, size }: { name: string; type: string; size: number }) {
  return (
    <>
      <span className="file-badge">{fileBadge(name, type)}</span>
      <span className="file-name">{name}</span>
      <span className="file-size num">{formatSize(size)}</span>
    </>
  );
}

function Attachments({ files }: { files: ChatAttachment[] }) {
  return (
    <div className="message-files">
      {files.map((file, index) => (
        <span key={`${file.name}-${index}`} className="file-chip">
          <FileChipBody name={file.name} type={file.content_type} size={file.size} />
        </span>
      ))}
    </div>
  );
}

function saveAnswer(message: ChatMessage): void {
  const url = URL.createObjectURL(new Blob([message.content], { type: "text/markdown;charset=utf-8" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = answerFileName(message.created_at);
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function isDraft(artifact: ChatMessage["artifact"]): artifact is ChatDraft {
  return artifact?.kind === "draft";
}

export interface MessageItemProps {
  message: ChatMessage;
  modelName: string;
  onOpenDraft(draft: ChatDraft): void;
}

export function MessageItem({ message, modelName, onOpenDraft }: MessageItemProps) {
  const assistant = message.role === "assistant";
  const draft = isDraft(message.artifact) ? message.artifact : null;
  return (
    <article className={`message message-${message.role}`} aria-busy={message.streaming ? true : undefined}>
      <span className={`message-avatar${assistant ? " assistant" : ""}`} aria-hidden="true">
        <Icon name={assistant ? "spark" : "user"} size={14} />
      </span>
      <div className="message-main">
        <div className="message-role">{assistant ? modelName : translate("Вы")}</div>
        {assistant ? message.content && <AnswerMarkdown text={message.content} /> : <div className="message-text">{message.content}</div>}
        {message.status ? (
          <div className="message-status" role="status">
            <Icon name="loader" size={14} className="spin" />
            <span>{translate(message.status)}</span>
          </div>
        ) : (
          message.streaming && <span className="caret" aria-hidden="true" />
        )}
        {message.attachments && message.attachments.length > 0 && <Attachments files={message.attachments} />}
        {draft && (
          <div className="draft-card">
            <div className="draft-title">
              <Icon name="mail" size={14} /> {translate("Черновик письма")} · {draft.to}
            </div>
            <div className="draft-subject">{`Тема: ${draft.subject}`}</div>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => onOpenDraft(draft)}>
              {translate("Открыть в почте")}
            </button>
          </div>
        )}
        {message.sources && message.sources.length > 0 && (
          <div className="sources">
            <div className="sources-title">{translate("Источники")}</div>
            {message.sources.map((source) => (
              <AppLink key={`${source.number}-${source.email_id}`} className="source" to={`/mail/${encodeURIComponent(source.email_id)}`}>
                <span className="source-number num">{source.number}</span>
                <span className="source-subject">{source.subject || translate("(без темы)")}</span>
                <span className="source-meta">
                  {source.sender || "неизвестно"}
                  {source.date ? ` · ${formatListDate(source.date)}` : ""}
                </span>
              </AppLink>
            ))}
          </div>
        )}
        {assistant && !message.streaming && message.content && (
          <button type="button" className="btn btn-ghost btn-sm download-answer" title="Скачать ответ как Markdown" onClick={() => saveAnswer(message)}>
            <Icon name="download" size={13} />
            {" Скачать ответ"}
          </button>
        )}
      </div>
    </article>
  );
}
