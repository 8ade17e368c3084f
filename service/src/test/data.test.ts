import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { start, type Running } from "./harness.js";

const K1 = "0123456789abcdef0123456789abcdef";
const K2 = "fedcba9876543210fedcba9876543210";

describe("workspace data", () => {
  let s: Running;
  let ann: string;
  let ws: string;
  before(async () => {
    s = await start();
    ann = await s.signUp("ann@example.org");
    ws = (await s.post("workspaces/create/", ann, { name: "Data Team" })).body.code;
  });
  after(async () => {
    await s.stop();
  });

  test("configurations: save, update, list, delete", async () => {
    const settings = {
      "camera.profile": "IMX219-120", "flight.altitude_cap": "1200",
      "manage.serial": "SN-1", "manage.serial.extra": "x", "vision_gps.start_latitude": "50.45", "manage.hashes": "kept",
    };
    let r = await s.post("configs/save/", ann, { workspace: ws, id: null, name: " Survey ", settings });
    assert.equal(r.status, 200);
    assert.equal(r.body.name, "Survey");
    const id = r.body.id as string;
    r = await s.post("configs/save/", ann, { workspace: ws, id: null, name: "Second", settings: {} });
    const second = r.body.id as string;
    assert.notEqual(second, id);

    r = await s.get("configs/", ann, { workspace: ws });
    assert.deepEqual(r.body.configs, [
      // Settings that belong to one drone are not kept.
      { id, name: "Survey", settings: { "camera.profile": "IMX219-120", "flight.altitude_cap": "1200", "manage.hashes": "kept" } },
      { id: second, name: "Second", settings: {} },
    ]);

    r = await s.post("configs/save/", ann, { workspace: ws, id, name: "Survey v2", settings: { "camera.profile": "IMX477-BIG" } });
    assert.deepEqual(r.body, { id, name: "Survey v2" });
    r = await s.get("configs/", ann, { workspace: ws });
    assert.deepEqual(r.body.configs[0], { id, name: "Survey v2", settings: { "camera.profile": "IMX477-BIG" } });

    const bad: unknown[] = [
      { workspace: ws, id: null, name: "", settings: {} },
      { workspace: ws, id: null, name: "x", settings: { "a.b": 5 } },
      { workspace: ws, id: null, name: "x", settings: ["a"] },
      { workspace: ws, name: "x" },
    ];
    for (const b of bad) assert.equal((await s.post("configs/save/", ann, b)).status, 400, JSON.stringify(b));
    r = await s.post("configs/save/", ann, { workspace: ws, id: "cfg-missing", name: "x", settings: {} });
    assert.deepEqual([r.status, r.body.error], [404, "no such configuration"]);

    // Another account neither sees nor removes them.
    const eve = await s.signUp("eve@example.org");
    r = await s.post("configs/delete/", eve, { id });
    assert.deepEqual([r.status, r.body.error], [404, "no such configuration"]);
    r = await s.post("configs/save/", eve, { workspace: await s.personalCode(eve), id, name: "stolen", settings: {} });
    assert.deepEqual([r.status, r.body.error], [404, "no such configuration"]);

    r = await s.post("configs/delete/", ann, { id });
    assert.equal(r.status, 200);
    r = await s.post("configs/delete/", ann, { id });
    assert.deepEqual([r.status, r.body.error], [404, "no such configuration"]);
    r = await s.get("configs/", ann, { workspace: ws });
    assert.deepEqual(r.body.configs.map((c: { id: string }) => c.id), [second]);
  });

  test("public drone addresses", async () => {
    let r = await s.post("drones/public/", ann, { workspace: ws, address: " HTTP://Drone-1.Example.org./status ", key: null, by: "ann@example.org" });
    assert.deepEqual([r.status, r.body], [200, { address: "drone-1.example.org", key: null }]);
    r = await s.post("drones/public/", ann, { workspace: ws, address: "drone-1.example.org", key: K1.toUpperCase() });
    assert.deepEqual(r.body, { address: "drone-1.example.org", key: K1 });
    r = await s.post("drones/public/", ann, { workspace: ws, address: "drone-1.example.org", key: null });
    assert.deepEqual(r.body, { address: "drone-1.example.org", key: K1 }, "no key keeps the known one");
    r = await s.post("drones/public/", ann, { workspace: ws, address: "[2001:db8::7]", key: K2 });
    assert.deepEqual(r.body, { address: "2001:db8::7", key: K2 });

    for (const address of ["", "ftp://drone.example.org", "http://user:pw@drone.example.org", "-bad-.example.org", "a b"]) {
      r = await s.post("drones/public/", ann, { workspace: ws, address, key: null });
      assert.equal(r.status, 400, address);
    }
    r = await s.post("drones/public/", ann, { workspace: ws, address: "drone-2.example.org", key: "not-a-key" });
    assert.equal(r.status, 400);

    r = await s.get("drones/public/", ann, { workspace: ws, by: "ann@example.org" });
    assert.deepEqual(r.body.drones, [{ address: "drone-1.example.org", key: K1 }, { address: "2001:db8::7", key: K2 }]);
    r = await s.post("drones/public/delete/", ann, { workspace: ws, address: "Drone-1.example.org", by: "ann@example.org" });
    assert.equal(r.status, 200);
    r = await s.post("drones/public/delete/", ann, { workspace: ws, address: "drone-1.example.org" });
    assert.deepEqual([r.status, r.body.error], [404, "notFound"]);
    r = await s.get("drones/public/", ann, { workspace: ws });
    assert.deepEqual(r.body.drones, [{ address: "2001:db8::7", key: K2 }]);
  });

  test("drone names belong to the account that gave them", async () => {
    const bob = await s.signUp("bob@example.org");
    assert.equal((await s.post(`drones/${K1}/name/`, ann, { name: "  Big Bird " })).status, 200);
    assert.equal((await s.post(`drones/${K2.toUpperCase()}/name/`, ann, { name: "Scout" })).status, 200);
    assert.equal((await s.post(`drones/${K1}/name/`, bob, { name: "Bob's" })).status, 200);
    let r = await s.get("drones/names/", ann);
    assert.deepEqual(r.body.names, { [K1]: "Big Bird", [K2]: "Scout" });
    r = await s.get("drones/names/", ann, { keys: `${K2},${K2}` });
    assert.deepEqual(r.body.names, { [K2]: "Scout" });
    r = await s.get("drones/names/", bob);
    assert.deepEqual(r.body.names, { [K1]: "Bob's" });
    await s.post(`drones/${K1}/name/`, ann, { name: "" });
    assert.deepEqual((await s.get("drones/names/", ann)).body.names, { [K2]: "Scout" });
    assert.equal((await s.post("drones/xyz/name/", ann, { name: "x" })).status, 400);
    assert.equal((await s.get("drones/names/", ann, { keys: "nothex" })).status, 400);
    assert.equal((await s.get("drones/names/", undefined)).status, 401);
  });

  test("activity: delivered records, refusals the page drops, limit", async () => {
    const rec = { kind: "device", level: "warn", title: "Reboot queued", detail: "2 drones", tags: ["AB12CD34"], workspace: ws, by: "ann@example.org" };
    for (let i = 0; i < 3; i++) assert.equal((await s.post("activity/record/", ann, { ...rec, title: `Reboot ${i}` })).status, 200);
    // Records the service will never take answer 4xx, so the page's queue drops them instead of retrying.
    const refused: [unknown, number][] = [
      [{ ...rec, title: "" }, 400],
      [{ ...rec, tags: "AB12" }, 400],
      [{ ...rec, workspace: "gone-000000" }, 403],
      [{ ...rec, by: "someone@example.org" }, 403],
    ];
    for (const [body, status] of refused) assert.equal((await s.post("activity/record/", ann, body)).status, status, JSON.stringify(body));
    assert.equal((await s.post("activity/record/", undefined, rec)).status, 401);

    let r = await s.get("activity/", ann, { workspace: ws, limit: "2", by: "ann@example.org" });
    assert.deepEqual(r.body.activity.map((a: { title: string }) => a.title), ["Reboot 2", "Reboot 1"]);
    const a = r.body.activity[0];
    assert.deepEqual([a.kind, a.level, a.detail, a.tags, a.by], ["device", "warn", "2 drones", ["AB12CD34"], "ann@example.org"]);
    assert.ok(!Number.isNaN(Date.parse(a.at)));
    r = await s.get("activity/", ann, { workspace: ws, limit: "300" });
    assert.ok(r.body.activity.some((x: { title: string }) => x.title === "Workspace Data Team created"), "the service's own records");
    assert.equal((await s.get("activity/", ann, { workspace: ws, limit: "many" })).status, 400);
  });

  test("builds, installed builds and download events", async () => {
    let r = await s.get("builds/", ann);
    assert.equal(r.status, 200);
    const builds = r.body.builds as { name: string; module: string; released: string | null }[];
    assert.ok(builds.length >= 3);
    const firstOf = (m: string) => builds.find((b) => b.module === m)!;
    for (const m of ["corvel", "wendra"]) {
      const newest = builds.filter((b) => b.module === m).map((b) => b.released ?? "").sort().at(-1);
      assert.equal(firstOf(m).released, newest, `the first ${m} build is its latest`);
    }
    assert.ok(!("url" in builds[0]!), "download addresses stay on the service");

    r = await s.post("builds/installed/", ann, { workspace: ws, hkey: K1, build: builds[0]!.name, by: "ann@example.org" });
    assert.equal(r.status, 200);
    r = await s.get("builds/installed/", ann, { workspace: ws, hkeys: `${K1},${K2}` });
    assert.deepEqual(Object.keys(r.body.installed), [K1]);
    assert.equal(r.body.installed[K1].build, builds[0]!.name);
    r = await s.get("builds/installed/", ann, { workspace: ws, hkeys: K2 });
    assert.deepEqual(r.body.installed, {});
    r = await s.get("events/", ann, { workspace: ws, limit: "500" });
    const e = r.body.events[0];
    assert.deepEqual([e.build, e.hkey, e.workspace, e.ip], [builds[0]!.name, K1, ws, "127.0.0.1"]);
  });

  test("flight records session has no url without a portal", async () => {
    const r = await s.post("cloud/records-session/", ann, { key_id: "client-42" });
    assert.deepEqual([r.status, r.body], [200, {}]);
    assert.equal((await s.post("cloud/records-session/", ann, {})).status, 400);
  });
});

test("flight records session links to the configured portal", async () => {
  process.env.VUZI_RECORDS_SECRET = "test-secret";
  const s = await start(["--records-portal", "https://records.example.org/login/"]);
  delete process.env.VUZI_RECORDS_SECRET;
  try {
    const t = await s.signUp("pilot@example.org");
    const r = await s.post("cloud/records-session/", t, { key_id: "client-42" });
    const url = new URL(r.body.url);
    assert.equal(url.origin + url.pathname, "https://records.example.org/login/");
    assert.deepEqual([url.searchParams.get("key_id"), url.searchParams.get("email")], ["client-42", "pilot@example.org"]);
    assert.match(url.searchParams.get("sig")!, /^[A-Za-z0-9_-]{43}$/);
  } finally {
    await s.stop();
  }
});
