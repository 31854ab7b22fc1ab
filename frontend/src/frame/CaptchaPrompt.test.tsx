// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const listeners = new Map<string, (e: { event: string; id: number; payload: unknown }) => void>();

vi.mock("../ipc/index", async () => {
  const { fakeIpcModule } = await import("../shared/fakeBackend.test-support");
  return {
    ...fakeIpcModule(),
    listen: (event: string, handler: (e: { event: string; id: number; payload: unknown }) => void) => {
      listeners.set(event, handler);
      return Promise.resolve(() => listeners.delete(event));
    },
  };
});

import { backend, fail, ok } from "../shared/fakeBackend.test-support";
import { CAPTCHA_TEXTS, CaptchaPrompt, captchaImageSource } from "./CaptchaPrompt";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      for (let j = 0; j < 20; j++) await Promise.resolve();
    });
  }
}

async function captcha(image: string) {
  await act(async () => listeners.get("require-captcha")?.({ event: "require-captcha", id: 1, payload: { image_base64: image } }));
  await settle();
}

const dialog = () => host.querySelector('[role="dialog"]');
const field = () => host.querySelector("input") as HTMLInputElement;
const button = (label: string) =>
  [...host.querySelectorAll("button")].find((b) => b.textContent?.trim() === label) as HTMLButtonElement | undefined;

async function type(text: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    setter?.call(field(), text);
    field().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function submit() {
  await act(async () => (host.querySelector("form") as HTMLFormElement).requestSubmit());
  await settle();
}

beforeEach(async () => {
  backend.reset();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(<CaptchaPrompt />));
  await settle();
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

describe("CaptchaPrompt", () => {
  it("shows the captcha, sends the typed text and closes on the answer", async () => {
    backend.set("submit_portal_captcha", () => ok(null));
    expect(dialog()).toBeNull();
    await captcha("iVBORw0KGgoAAAA");
    expect(host.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgoAAAA");
    expect(button(CAPTCHA_TEXTS.send)?.disabled).toBe(true);
    await type(" K7M2Q ");
    await submit();
    expect(backend.called("submit_portal_captcha")).toEqual([{ answer: "K7M2Q" }]);
    expect(dialog()).toBeNull();
  });

  it("a newer captcha takes the place of the one shown", async () => {
    await captcha("R0lGODlhAQ");
    await type("AAA");
    await captcha("/9j/4AAQ");
    expect(host.querySelectorAll('[role="dialog"]').length).toBe(1);
    expect(host.querySelector("img")?.getAttribute("src")).toBe("data:image/jpeg;base64,/9j/4AAQ");
    expect(field().value).toBe("");
  });

  it("closing gives the login up, and a refused answer is shown", async () => {
    backend.set("submit_portal_captcha", (args) =>
      args.answer === null ? ok(null) : fail("Không có đăng nhập cổng GDT nào đang chờ mã captcha"),
    );
    await captcha("");
    expect(host.textContent).toContain(CAPTCHA_TEXTS.noImage);
    await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    await settle();
    expect(dialog()).toBeNull();
    expect(backend.called("submit_portal_captcha")).toEqual([{ answer: null }]);

    await captcha("aW1n");
    await type("late");
    await submit();
    expect(dialog()?.textContent).toContain("Không có đăng nhập cổng GDT nào đang chờ mã captcha");
    await act(async () => button(CAPTCHA_TEXTS.close)?.click());
    expect(dialog()).toBeNull();
    expect(backend.called("submit_portal_captcha").length).toBe(2);
  });

  it("keeps a data address and gives base64 its image type", () => {
    expect(captchaImageSource("data:image/gif;base64,R0lG")).toBe("data:image/gif;base64,R0lG");
    expect(captchaImageSource("PHN2ZyB4")).toBe("data:image/svg+xml;base64,PHN2ZyB4");
    expect(captchaImageSource("  ")).toBe("");
  });
});
