import { describe, expect, it } from "vitest";

import { localDateISO } from "./format";
import { TEST_NOW } from "./testClock.test-support";

describe("the tests' clock", () => {
  it("reads the fixed moment the tests live in, and time goes on from there", () => {
    expect(localDateISO()).toBe("2026-11-18");
    expect(new Date().getTime() - TEST_NOW.getTime()).toBeGreaterThanOrEqual(0);
    expect(new Date().getTime() - TEST_NOW.getTime()).toBeLessThan(10 * 60 * 1000);
    expect(new Date(2025, 2, 5).getDate()).toBe(5);
    expect(new Date() instanceof Date).toBe(true);
  });
});
