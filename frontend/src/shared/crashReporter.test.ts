import { describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../ipc/index", () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

import { maskSecrets, reportOfError, reportOfRejection, sendCrashReport } from "./crashReporter";

describe("masking", () => {
  it.each([
    ["a password member", '{"user":"a","password":"p@ss w"}', '{"user":"a","password":"[REDACTED]"}'],
    ["any letter case and blanks", '{"PassWord" :  "x"}', '{"PassWord" :  "[REDACTED]"}'],
    ["the portal password", '{"mat_khau":"1","matKhau":"2","MAT_KHAU":"3"}',
      '{"mat_khau":"[REDACTED]","matKhau":"[REDACTED]","MAT_KHAU":"[REDACTED]"}'],
    ["raw portal replies", '{"raw_json":"{\\"a\\":1}"}', '{"raw_json":"[REDACTED]"}'],
    ["secrets and tokens", '{"secret_token":"s","access_token":"t","token":"u","clientSecret":"v"}',
      '{"secret_token":"[REDACTED]","access_token":"[REDACTED]","token":"[REDACTED]","clientSecret":"[REDACTED]"}'],
    ["an escaped quote inside the value", '{"password":"a\\"b"}', '{"password":"[REDACTED]"}'],
    ["a non-text value is kept", '{"password":null,"token":12}', '{"password":null,"token":12}'],
    ["other members are kept", '{"mst":"0101","ten":"A"}', '{"mst":"0101","ten":"A"}'],
    ["a query part", "GET /login?user=a&password=s3cr&x=1", "GET /login?user=a&password=[REDACTED]&x=1"],
    ["query keys in any case", "PASSWORD=abc token=t secret_token=z", "PASSWORD=[REDACTED] token=[REDACTED] secret_token=[REDACTED]"],
    ["a value up to a quote", 'url "password=abc"', 'url "password=[REDACTED]"'],
  ])("masks %s", (_name, text, masked) => {
    expect(maskSecrets(text)).toBe(masked);
  });
});

describe("reports", () => {
  it("reads window errors and rejections", () => {
    const error = new Error("hỏng");
    expect(reportOfError({ message: "Uncaught Error: hỏng", error })).toEqual({
      source: "window-error",
      message: "Uncaught Error: hỏng",
      stack: error.stack,
    });
    expect(reportOfError({})).toEqual({ source: "window-error", message: "Unknown window error", stack: null });
    expect(reportOfRejection("thiếu mst")).toEqual({ source: "unhandledrejection", message: "thiếu mst", stack: null });
    expect(reportOfRejection({ x: 1 }).message).toBe("Unhandled promise rejection");
    expect(reportOfRejection(new Error("e")).message).toBe("e");
  });

  it("sends the masked report and only logs a failing one", async () => {
    invoke.mockResolvedValueOnce(null);
    await sendCrashReport({ source: "unhandledrejection", message: '{"password":"p"}', stack: null });
    expect(invoke).toHaveBeenLastCalledWith("report_frontend_crash", {
      source: "unhandledrejection",
      message: '{"password":"[REDACTED]"}',
      stack: null,
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    invoke.mockRejectedValueOnce("không ghi được");
    await expect(sendCrashReport({ source: "window-error", message: "m", stack: "s" })).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith("[crashReporter] failed to persist crash log", "không ghi được");
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});
