// Live dashboard: WebSocket /ws pushes {"type":"now"} five times a second and {"type":"day"} on connect and
// when a minute closes. Values older than 2 s are greyed; a lost connection is shown at once and retried.
"use strict";
(function () {
  const de = (navigator.language || "en").toLowerCase().startsWith("de");
  const T = de ? {
    dose: "Dosis 30-min-Block", block: "Blockzeit", limiter: "Limiter Pegelreduktion", graph: "Minutenwerte",
    table: "Halbstundenwerte", time: "Zeit", running: "\u25cf Messung", stopped: "\u275a\u275a Gestoppt",
    idle: "Keine Messung", lost: "Verbindung verloren \u2013 neuer Versuch \u2026", stale: "Werte veraltet",
    code: "Zugangscode", wrong: "Zugangscode falsch", connecting: "Verbinde \u2026",
    failed: "Keine Verbindung zum Messrechner \u2013 neuer Versuch \u2026",
    wait: (s) => "Zu viele falsche Zugangscodes \u2013 bitte " + s + " s warten",
    headroom: "Reserve bis Grenzwert", hide: "Antippen blendet den Alarm auf diesem Ger\u00e4t aus",
    passed: (a) => "Grenzwert " + a.limit + " \u00fcberschritten: " + a.value + " dB (Grenzwert " + a.limitLevel + " dB)",
    near: (a) => "Grenzwert " + a.limit + " in " + clock(a.seconds) + " erreicht: " + a.value + " dB (Grenzwert " +
      a.limitLevel + " dB)",
    noSignal: (a) => "Kein Signal: unter " + a.limitLevel + " dB seit " + clock(a.seconds)
  } : {
    dose: "Dose 30 min block", block: "Block time", limiter: "Limiter reduction", graph: "Minute values",
    table: "Half-hour values", time: "Time", running: "\u25cf Measuring", stopped: "\u275a\u275a Stopped",
    idle: "No measurement", lost: "Connection lost \u2013 retrying \u2026", stale: "Values out of date",
    code: "Access code", wrong: "Wrong access code", connecting: "Connecting \u2026",
    failed: "No connection to the measuring computer \u2013 retrying \u2026",
    wait: (s) => "Too many wrong access codes \u2013 please wait " + s + " s",
    headroom: "Headroom to the limit", hide: "Tap to hide the alarm on this device",
    passed: (a) => "Limit " + a.limit + " passed: " + a.value + " dB (limit " + a.limitLevel + " dB)",
    near: (a) => "Limit " + a.limit + " reached in " + clock(a.seconds) + ": " + a.value + " dB (limit " +
      a.limitLevel + " dB)",
    noSignal: (a) => "No signal: below " + a.limitLevel + " dB for " + clock(a.seconds)
  };
  function clock(s) {
    s = Math.max(0, Math.round(s || 0));
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = String(s % 60).padStart(2, "0");
    return h > 0 ? h + ":" + String(m).padStart(2, "0") + ":" + r : m + ":" + r;
  }
  document.documentElement.lang = de ? "de" : "en";
  const $ = (id) => document.getElementById(id);
  $("doseTitle").textContent = T.dose; $("blockLabel").textContent = T.block;
  $("limiterLabel").textContent = T.limiter; $("graphTitle").textContent = T.graph;
  $("tableTitle").textContent = T.table; $("thTime").textContent = T.time; $("codeLabel").textContent = T.code;
  $("alarmHint").textContent = T.hide;

  let code = localStorage.getItem("pegrixCode") || "";
  let updates = 0, ws = null, lastMessage = 0, lastNow = null, day = null, retryTimer = null, shownLimit = null;

  function showConn(text) { const c = $("conn"); c.textContent = text; c.hidden = !text; }

  function fmt(v) { return v === null || v === undefined ? "-" : v.toFixed(1); }

  function renderNow(m) {
    lastNow = m;
    $("event").textContent = m.event || "";
    $("place").textContent = m.place || "";
    $("time").textContent = m.time || "--:--:--";
    const run = $("run");
    run.textContent = m.running ? T.running : (m.everStarted ? T.stopped : T.idle);
    run.className = m.running ? "on" : "off";
    for (let i = 0; i < 2; i++) {
      const a = (m.areas || [])[i], box = $("area" + i);
      box.hidden = !a;
      if (!a) continue;
      $("digits" + i).textContent = (de ? a.textDe : a.textEn) || a.text;
      $("legend" + i).textContent = de ? (a.legendDe || a.legend) : (a.legendEn || a.legend);
      const inverse = !a.ground;
      box.className = "area " + (inverse ? "inverse" : "normal") + " band-" + a.band;
      box.style.background = inverse ? "#000" : a.ground;
      box.style.setProperty("--band", inverse ? a.font : a.ground);
      $("digits" + i).style.color = a.font; $("legend" + i).style.color = a.font;
    }
    const d = m.dose;
    $("doseBox").hidden = !d;
    if (d) {
      $("doseChannel").textContent = d.channel;
      $("dose100").textContent = "100 % = " + d.level100;
      $("doseText").textContent = d.text;
      $("doseText").className = "doseText" + (d.value > 160 ? " over" : "");
      $("blockTime").textContent = d.blockTimeText;
      $("barTime").style.width = Math.max(0, Math.min(150, d.blockTime)) / 1.5 + "%";
      $("barDose").style.width = Math.max(0, Math.min(150, d.value)) / 1.5 + "%";
    }
    const limitKey = m.limit ? m.limit.level : null;
    if (limitKey !== shownLimit) { shownLimit = limitKey; drawGraph(); }
    $("limiterBox").hidden = !m.limiter;
    if (m.limiter) $("limiter").textContent = m.limiter.text;
    renderHeadroom(m.headroom);
    renderAlarm(m.alarm);
    updateStale();
  }

  // One row per limit: its name, under it the limit and the time to it at the current Leq 30 s, and big on the right the
  // level that may still be held ("\u2014" when passed, "frei"/"free" when any level fits).
  function renderHeadroom(h) {
    const box = $("headroomBox"), rows = $("headroomRows");
    box.hidden = !h || !h.rows || !h.rows.length;
    if (box.hidden) return;
    $("headroomTitle").textContent = T.headroom + (h.preset ? " \u2013 " + h.preset : "");
    while (rows.children.length > h.rows.length) rows.lastChild.remove();
    while (rows.children.length < h.rows.length) {
      const r = document.createElement("div"); r.className = "hrRow";
      for (const c of ["hrName", "hrTime", "hrReserve"]) {
        const d = document.createElement("div"); d.className = c; r.appendChild(d);
      }
      rows.appendChild(r);
    }
    h.rows.forEach((x, i) => {
      const r = rows.children[i];
      r.className = "hrRow " + x.band; r.dataset.kind = x.kind;
      r.children[0].textContent = x.name;
      r.children[1].textContent = "\u2264 " + x.limit + " \u00b7 " + (de ? x.timeDe : x.timeEn);
      r.children[2].textContent = de ? x.reserveDe : x.reserveEn;
    });
  }

  // The alarm as the desk sees it; tapping the band hides this one alarm on this device.
  let shownAlarm = null;
  function alarmKey(a) { return a.number + "|" + a.time + "|" + a.kind; }
  function renderAlarm(a) {
    const show = !!(a && a.raised && alarmKey(a) !== localStorage.getItem("pegrixAlarmHidden"));
    shownAlarm = show ? a : null;
    $("alarm").hidden = !show;
    document.body.classList.toggle("alarm", show);
    document.body.dataset.alarm = show ? "1" : "0";
    if (!show) return;
    const words = T[a.kind] ? T[a.kind](a) : a.text;
    $("alarmText").textContent = (a.time ? a.time + "  " : "") + (words || "Alarm");
  }
  $("alarm").addEventListener("click", () => {
    if (shownAlarm) localStorage.setItem("pegrixAlarmHidden", alarmKey(shownAlarm));
    renderAlarm(shownAlarm);
  });

  // Greyed when the values are older than 2 s, whether the program stalls or the link does.
  function updateStale() {
    const since = Date.now() - lastMessage;
    const age = lastNow ? Math.max(lastNow.age < 0 ? Infinity : lastNow.age + since, since) : Infinity;
    const stale = age > 2000;
    for (const id of ["area0", "area1", "headroomBox", "doseBox", "limiterBox"]) $(id).classList.toggle("stale", stale);
    document.body.classList.toggle("stale", stale);
    document.body.dataset.stale = stale ? "1" : "0";
    $("age").textContent = stale && isFinite(age) ? "(+" + Math.round(age / 1000) + " s)" : (stale ? T.stale : "");
  }

  function renderDay(m) {
    day = m;
    const tb = $("halfHours").tBodies[0];
    tb.textContent = "";
    for (const h of m.halfHours.slice().reverse()) {
      const tr = document.createElement("tr");
      for (const v of [h.start, fmt(h.leq30[0]), fmt(h.leq30[1]), fmt(h.lmax[0])]) {
        const td = document.createElement("td"); td.textContent = v; tr.appendChild(td);
      }
      tb.appendChild(tr);
    }
    drawGraph();
  }

  function drawGraph() {
    const c = $("graph"), ctx = c.getContext("2d");
    const w = c.clientWidth, h = 200, r = window.devicePixelRatio || 1;
    c.width = w * r; c.height = h * r; ctx.setTransform(r, 0, 0, r, 0, 0);
    const dark = matchMedia("(prefers-color-scheme: dark)").matches;
    ctx.fillStyle = dark ? "#111" : "#fff"; ctx.fillRect(0, 0, w, h);
    const lo = 40, hi = 120, left = 28, right = w - 4, top = 6, bottom = h - 18;
    const y = (v) => bottom - (Math.max(lo, Math.min(hi, v)) - lo) / (hi - lo) * (bottom - top);
    const x = (minute) => left + minute / 1440 * (right - left);
    ctx.strokeStyle = dark ? "#333" : "#ddd"; ctx.fillStyle = dark ? "#999" : "#666"; ctx.font = "11px sans-serif";
    for (let v = lo; v <= hi; v += 20) {
      ctx.beginPath(); ctx.moveTo(left, y(v)); ctx.lineTo(right, y(v)); ctx.stroke(); ctx.fillText(v, 2, y(v) + 4);
    }
    const start = day ? Math.round(day.boundary * 1440) : 0;
    for (let m = 0; m <= 1440; m += 180) {
      const hh = Math.floor(((start + m) % 1440) / 60);
      ctx.fillText(String(hh).padStart(2, "0"), Math.min(x(m), right - 14), h - 4);
    }
    if (!day) return;
    const line = (k, colour) => {
      ctx.strokeStyle = colour; ctx.lineWidth = 1.5; ctx.beginPath();
      let prev = -2;
      for (const p of day.minutes) {
        if (p[k] === null) { prev = -2; continue; }
        if (p[0] !== prev + 1) ctx.moveTo(x(p[0]), y(p[k])); else ctx.lineTo(x(p[0]), y(p[k]));
        prev = p[0];
      }
      ctx.stroke();
    };
    const colourA = dark ? "#ffd24a" : "#c07000", colourC = dark ? "#6fa8ff" : "#1f5fbf";
    // The setup's limit as the program's graph draws it: dashed red, named at the right end.
    const limit = lastNow && lastNow.limit;
    if (limit && isFinite(limit.level) && limit.level >= lo && limit.level <= hi) {
      const ly = y(limit.level);
      ctx.save();
      ctx.strokeStyle = dark ? "#ff6b6b" : "#cc0000"; ctx.lineWidth = 1.5; ctx.setLineDash([6, 3]);
      ctx.beginPath(); ctx.moveTo(left, ly); ctx.lineTo(right, ly); ctx.stroke();
      ctx.setLineDash([]); ctx.fillStyle = ctx.strokeStyle; ctx.font = "bold 11px sans-serif"; ctx.textAlign = "right";
      ctx.fillText(limit.name + " " + limit.text, right - 4, ly - 4);
      ctx.restore();
    }
    line(2, colourC);
    line(1, colourA);
    ctx.font = "bold 12px sans-serif";
    ctx.fillStyle = colourA; ctx.fillText("LAeq", left + 6, top + 12);
    ctx.fillStyle = colourC; ctx.fillText("LCeq", left + 46, top + 12);
  }

  // The code form, with a message under it (none: empty).
  function login(message) {
    const shown = !$("login").hidden;
    $("login").hidden = false; $("main").hidden = true;
    $("codeWrong").textContent = message || ""; $("codeWrong").hidden = !message;
    if (!shown) { $("code").value = code; $("code").focus(); }
  }
  function loggedIn() { $("login").hidden = true; $("main").hidden = false; }

  // Header values travel as Latin-1 and a browser refuses anything beyond it ("\u20ac"), so the code goes
  // as the base64 of its UTF-8 bytes; the server reads "b64:" and decodes it.
  function bearer(c) {
    let bin = "";
    for (const b of new TextEncoder().encode(c)) bin += String.fromCharCode(b);
    return "Bearer b64:" + btoa(bin);
  }
  $("login").addEventListener("submit", (e) => {
    e.preventDefault();
    code = $("code").value; localStorage.setItem("pegrixCode", code);
    if (retryTimer) { clearTimeout(retryTimer); retryTimer = null; }
    loggedIn(); showConn(T.connecting); connect();
  });

  function scheduleRetry() {
    if (retryTimer) return;
    retryTimer = setTimeout(() => { retryTimer = null; connect(); }, 2000);
  }

  // The socket cannot tell a refused code from a lost link, so the code is checked over HTTP first.
  function connect() {
    let request;
    try {
      request = fetch("api/now", { headers: code ? { "Authorization": bearer(code) } : {}, cache: "no-store" });
    } catch (e) {
      request = Promise.reject(e);
    }
    request.then((r) => {
      if (r.status === 401) { showConn(""); login(code ? T.wrong : ""); return null; }
      if (r.status === 429) {
        showConn(""); login(T.wait(r.headers.get("Retry-After") || "?")); return null;
      }
      if (r.status === 503) { scheduleRetry(); return null; } // busy for a moment: quietly again
      if (!r.ok) throw new Error(r.status);
      return r.json();
    }).then((m) => {
      if (!m) return;
      if (code) loggedIn();
      lastMessage = Date.now(); renderNow(m);
      const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws" +
        (code ? "?code=" + encodeURIComponent(code) : "");
      ws = new WebSocket(url);
      ws.onopen = () => showConn("");
      ws.onmessage = (e) => {
        let m; try { m = JSON.parse(e.data); } catch (_) { return; }
        lastMessage = Date.now();
        if (m.type === "now") renderNow(m); else if (m.type === "day") renderDay(m);
        document.body.dataset.updates = String(++updates);
        showConn("");
      };
      ws.onclose = () => { ws = null; showConn(T.lost); updateStale(); scheduleRetry(); };
    }).catch(() => {
      // With a code the form comes back, so a code that cannot be sent never leaves the page stuck; the
      // retry goes on behind it and the values return by themselves once the link is back.
      if (code) login(T.failed);
      showConn(T.lost); updateStale(); scheduleRetry();
    });
  }

  setInterval(() => {
    updateStale();
    // A socket that stays silent for 3 s is as good as lost.
    if (ws && Date.now() - lastMessage > 3000) { ws.close(); }
  }, 250);
  window.addEventListener("resize", drawGraph);
  showConn(T.connecting);
  drawGraph();
  connect();
})();
