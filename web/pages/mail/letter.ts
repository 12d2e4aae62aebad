// The fields of a letter (GET /api/emails/{id}) that the writing blocks read.
// Declared by shape, so any record with these fields fits.

export interface ReplyAllAddresses {
  to: readonly string[];
  cc: readonly string[];
}

export interface WritingLetter {
  id: string;
  subject: string;
  from_name?: string | null;
  from_addr: string;
  direction: string;
  reply_all?: ReplyAllAddresses | null;
  is_case_source?: boolean | null;
  attachment_meta?: readonly unknown[] | null;
}
