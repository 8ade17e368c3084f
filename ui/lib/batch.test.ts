import { BATCH_MAX, ENDED_EARLY, batchingInvoke, nextTask } from "./batch";

/** A streamed answer whose body arrives in the pieces given (bytes, so a character may be cut). */
function streamed(pieces: Uint8Array[], status = 200): Response {
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      for (const p of pieces) c.enqueue(p);
      c.close();
    },
  });
  return new Response(body, { status, headers: { "Content-Type": "application/x-ndjson" } });
}
const bytes = (s: string) => new TextEncoder().encode(s);
const lines = (...answers: object[]) => answers.map((a) => JSON.stringify(a) + "\n").join("");

/** A batching invoke whose sending is in the test's hands: `turn()` sends what was gathered. */
function harness(answer: (calls: { cmd: string; args: object }[]) => Response | Promise<Response>) {
  const singles: [string, object][] = [];
  const batches: { cmd: string; args: object }[][] = [];
  let send: (() => void) | null = null;
  const invoke = batchingInvoke(
    async <T,>(path: string, args: object) => {
      singles.push([path, args]);
      return { alone: path } as T;
    },
    async (body) => {
      const calls = (JSON.parse(body) as { calls: { cmd: string; args: object }[] }).calls;
      batches.push(calls);
      return answer(calls);
    },
    (s) => (send = s),
  );
  const turn = () => {
    const s = send;
    send = null;
    s?.();
  };
  return { invoke, turn, singles, batches };
}

const settled = (p: Promise<unknown>) => p.then((ok) => ({ ok }), (error) => ({ error }));

describe("batched calls to the headless bridge", () => {
  it("sends one turn's calls together and gives each its own answer, in whatever order they come", async () => {
    const h = harness(() => streamed([bytes(lines({ i: 2, error: "unknown command: nope" }, { i: 0, ok: { kind: "ok" } }, { i: 1, ok: null }))]));
    const calls = [h.invoke("poll_drone", { addresses: ["10.0.0.1"] }), h.invoke("app_info"), h.invoke("nope", { x: 1 })].map(settled);
    h.turn();
    expect(await Promise.all(calls)).toEqual([{ ok: { kind: "ok" } }, { ok: null }, { error: "unknown command: nope" }]);
    expect(h.batches).toEqual([[{ cmd: "poll_drone", args: { addresses: ["10.0.0.1"] } }, { cmd: "app_info", args: {} }, { cmd: "nope", args: { x: 1 } }]]);
    expect(h.singles).toEqual([]);
  });

  it("sends a call that is alone in its turn on its own, and the next turn's calls apart", async () => {
    const h = harness(() => streamed([bytes(lines({ i: 0, ok: 1 }, { i: 1, ok: 2 }))]));
    const first = h.invoke("app_info");
    h.turn();
    expect(await first).toEqual({ alone: "/invoke/app_info" });
    const next = [h.invoke("a"), h.invoke("b")];
    h.turn();
    expect(await Promise.all(next)).toEqual([1, 2]);
    expect(h.singles).toEqual([["/invoke/app_info", {}]]);
    expect(h.batches).toHaveLength(1);
  });

  it("reads lines cut anywhere, even inside a character", async () => {
    const text = bytes(lines({ i: 1, ok: "Дрон — «Альфа»" }, { i: 0, ok: { name: "x" } }));
    const pieces = Array.from({ length: text.length }, (_, k) => text.slice(k, k + 1));
    const h = harness(() => streamed(pieces));
    const calls = [h.invoke("a"), h.invoke("b")];
    h.turn();
    expect(await Promise.all(calls)).toEqual([{ name: "x" }, "Дрон — «Альфа»"]);
  });

  it("fails only the calls still open when the answer breaks off, keeps what came, and ignores strays", async () => {
    const cases: [string, Uint8Array[]][] = [
      ["ends early", [bytes(lines({ i: 0, ok: "a" }, { i: 7, ok: "stray" }, { i: 0, ok: "again" }))]],
      ["a line that is not JSON", [bytes(lines({ i: 0, ok: "a" }) + "{not json\n" + lines({ i: 1, ok: "b" }))]],
    ];
    for (const [what, pieces] of cases) {
      const h = harness(() => streamed(pieces));
      const calls = [h.invoke("a"), h.invoke("b")].map(settled);
      h.turn();
      const [a, b] = await Promise.all(calls);
      expect(a, what).toEqual({ ok: "a" });
      expect(b, what).toHaveProperty("error");
      if (what === "ends early") expect(b).toEqual({ error: ENDED_EARLY });
    }
  });

  it("fails every call of a refused or unsent batch with the reason", async () => {
    const cases: [string, () => Response | Promise<Response>, string][] = [
      ["refused", () => new Response(JSON.stringify({ error: "missing or wrong bridge token" }), { status: 401 }), "missing or wrong bridge token"],
      ["not JSON", () => new Response("<html>", { status: 502 }), "bridge answered 502"],
      ["no connection", () => Promise.reject(new TypeError("Failed to fetch")), "Failed to fetch"],
    ];
    for (const [what, answer, reason] of cases) {
      const h = harness(answer);
      const calls = [h.invoke("a"), h.invoke("b")].map(settled);
      h.turn();
      expect(await Promise.all(calls), what).toEqual([{ error: reason }, { error: reason }]);
    }
  });

  it("splits a large turn into requests of at most BATCH_MAX calls", async () => {
    const h = harness((calls) => streamed([bytes(lines(...calls.map((c, i) => ({ i, ok: c.cmd }))))]));
    const n = BATCH_MAX * 2 + 1;
    const calls = Array.from({ length: n }, (_, k) => h.invoke(`c${k}`));
    h.turn();
    expect(await Promise.all(calls)).toEqual(Array.from({ length: n }, (_, k) => (k === n - 1 ? { alone: `/invoke/c${k}` } : `c${k}`)));
    expect(h.batches.map((b) => b.length)).toEqual([BATCH_MAX, BATCH_MAX]);
    expect(h.singles).toHaveLength(1);
  });
});

describe("the next task", () => {
  it("runs what was asked for once, after the current task and its promise callbacks", async () => {
    const schedule = nextTask();
    const seen: string[] = [];
    schedule(() => seen.push("first"));
    void Promise.resolve().then(() => schedule(() => seen.push("from a promise callback")));
    seen.push("still this task");
    await new Promise((r) => setTimeout(r, 20));
    expect(seen).toEqual(["still this task", "first", "from a promise callback"]);
    schedule(() => seen.push("again"));
    await new Promise((r) => setTimeout(r, 20));
    expect(seen.at(-1)).toBe("again");
  });
});
