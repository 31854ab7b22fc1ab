// The countdown to a quarterly VAT return's filing deadline as the deadline views show it: a filed return is done;
// otherwise the days left colour the badge (red up to 5 days, orange up to 15, green beyond) and a passed deadline
// reads "Quá hạn {n} ngày".

export type Tone = "green" | "orange" | "red";

export interface DeadlineCountdown {
  badge: string;
  tone: Tone;
  status: string;
  statusTone: "green" | "amber";
}

/** The countdown of a company's return: `daysLeft` = deadline − today; `trangThaiNop` "da_nop" once accepted. */
export function deadlineCountdown(daysLeft: number, trangThaiNop: string): DeadlineCountdown {
  if (trangThaiNop === "da_nop") return { badge: "✓ Đã nộp CQT", tone: "green", status: "Hoàn thành", statusTone: "green" };
  const pending = { status: "Chưa nộp", statusTone: "amber" as const };
  if (daysLeft < 0) return { badge: `Quá hạn ${-daysLeft} ngày`, tone: "red", ...pending };
  const tone: Tone = daysLeft <= 5 ? "red" : daysLeft <= 15 ? "orange" : "green";
  return { badge: `Còn ${daysLeft} ngày`, tone, ...pending };
}
