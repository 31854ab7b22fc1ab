// @vitest-environment happy-dom
// A button whose action writes: one press, one write, however often it is pressed while the write runs; it says it
// is working meanwhile and comes back when the write ends, also when the write fails.
import { act } from "react";
import { describe, expect, it } from "vitest";

import { ActionButton } from "./ActionButton";
import { settle, useMountedRoot } from "./dom.test-support";
import { DeleteButton } from "./listKit";

const mounted = useMountedRoot();

/** A promise the test settles by hand. */
function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const pressTwice = (b: HTMLButtonElement) =>
  act(async () => {
    b.click();
    b.click();
  });

describe("ActionButton", () => {
  it.each([
    ["a write that succeeds", false],
    ["a write that fails", true],
  ])("runs %s once for two presses, says it works meanwhile, and comes back", async (_, fails) => {
    let calls = 0;
    let pending = deferred();
    const write = () => {
      calls += 1;
      return pending.promise.catch(() => undefined);
    };
    await act(async () =>
      mounted.root.render(
        <ActionButton className="btn" working="Đang ghi sổ..." onAction={write}>
          Ghi sổ
        </ActionButton>,
      ),
    );
    const b = mounted.host.querySelector("button")!;
    await pressTwice(b);
    expect(calls).toBe(1);
    expect(b.disabled).toBe(true);
    expect(b.textContent?.trim()).toBe("Đang ghi sổ...");
    expect(b.getAttribute("aria-busy")).toBe("true");
    await act(async () => (fails ? pending.reject("Lỗi") : pending.resolve()));
    await settle();
    expect(b.disabled).toBe(false);
    expect(b.textContent).toBe("Ghi sổ");
    pending = deferred();
    await pressTwice(b);
    expect(calls).toBe(2);
  });

  it("keeps a row's delete button its name and size: a spinner and the working text as its title", async () => {
    const pending = deferred();
    let calls = 0;
    await act(async () =>
      mounted.root.render(
        <DeleteButton
          label="Xóa chứng từ PKT01"
          onClick={() => {
            calls += 1;
            return pending.promise;
          }}
        />,
      ),
    );
    const b = mounted.host.querySelector("button")!;
    await pressTwice(b);
    expect(calls).toBe(1);
    expect(b.getAttribute("aria-label")).toBe("Xóa chứng từ PKT01");
    expect(b.title).toBe("Đang xóa...");
    expect(b.textContent).toBe("");
    await act(async () => pending.resolve());
    await settle();
    expect(b.disabled).toBe(false);
  });
});
