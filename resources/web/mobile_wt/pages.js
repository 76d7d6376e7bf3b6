// The trade pages of the package. The native side opens a page with Get_Src("<page>?<query>"), and
// answers the page's calls with the functions below. A page calls the native side by navigating
// a hidden frame to "js-frame:<name>;;<callback>;;<frame>;;<function>;;<arguments>".
var Pages = {
  frame: 1,
  nextCallback: 1,
  current: null,
  host: "",
  size: { width: 0, height: 0 },
  accounts: [],
  khh: "",
  wtfs: ""
};

function callNative(name, func, args) {
  var cb = Pages.nextCallback++;
  var text = "js-frame:" + name + ";;" + cb + ";;" + Pages.frame + ";;" + func + ";;" +
             encodeURIComponent(args === undefined ? "" : (typeof args === "string" ? args : JSON.stringify(args)));
  var f = document.createElement("iframe");
  f.style.display = "none";
  f.src = text;
  document.body.appendChild(f);
  setTimeout(function () { document.body.removeChild(f); }, 0);
  return cb;
}

function escapeHtml(t) {
  return String(t).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function queryOf(page) {
  var q = {}, at = page.indexOf("?");
  if (at < 0) return q;
  page.substring(at + 1).split("&").forEach(function (p) {
    var eq = p.indexOf("=");
    if (eq > 0) q[p.substring(0, eq)] = p.substring(eq + 1);
  });
  return q;
}

// Answer cells arrive with their line breaks as "<br>"; nothing else of them is markup.
function cellHtml(v) { return v === undefined ? "" : escapeHtml(v).replace(/&lt;br&gt;/g, "<br>"); }

function show(html) { document.getElementById("page").innerHTML = html; }

// ---- the native side's answers ----
function Get_Dev(device) { Pages.device = device; }
function Get_Src(page) {
  if (page.indexOf(".html") < 0) { Pages.host = page; return; }
  Pages.current = page;
  var path = page.split("?")[0], q = queryOf(page);
  if (path === "query/all_view.html" || path === "query/date_view.html") return queryPage(path, q);
  if (path === "query/zjgf.html") return queryPage(path, { funcid: "1192", key1: "F140|F141|F193|F145|F130" });
  if (path.indexOf("gfbjzr/") === 0) return orderPage(path, q);
  show("<p class=\"note\">本功能页面暂未提供</p>");
}
function Frame_Gddm(text) { Pages.accounts = text ? text.split("|") : []; }
function Get_Khh(khh) { Pages.khh = khh; }
function Get_Size(size) { Pages.size = size; }
function Get_Wtfs(wtfs) { Pages.wtfs = wtfs; }

// Get_Ret(frame, function, flag, answer): answer is the flags, names and rows, or {"Error":...}.
function Get_Ret(frame, func, flag, answer) {
  if (flag !== 0) {
    // Under an order form the refusal goes below it, so what was typed stays to be corrected.
    var error = "<p class=\"error\">" + escapeHtml(answer && answer.Error !== undefined ? answer.Error : "请求失败") + "</p>";
    var result = document.getElementById("result");
    if (result && document.getElementById("amount")) result.innerHTML = error; else show(error);
    return;
  }
  if (func === 99999) return;
  var flags = answer.length > 1 ? answer[0] : {}, names = answer.length > 1 ? answer[1] : answer[0];
  var ids = Object.keys(names).filter(function (k) { return k !== "ErrorInfo" && flags[k] !== "1"; });
  var html = "<table><tr>" + ids.map(function (k) { return "<th>" + escapeHtml(names[k]) + "</th>"; }).join("") + "</tr>";
  for (var i = 2; i < answer.length; i++)
    html += "<tr>" + ids.map(function (k) { return "<td>" + cellHtml(answer[i][k]) + "</td>"; }).join("") + "</tr>";
  html += "</table>";
  if (answer.length <= 2) html += "<p class=\"note\">" + escapeHtml(names.ErrorInfo || "没有相应的查询信息") + "</p>";
  document.getElementById("result").innerHTML = html;
}

// ---- pages ----
function queryPage(path, q) {
  show("<h1>查询</h1><div id=\"result\"><p class=\"note\">正在查询...</p></div>");
  var args = [];
  if (path === "query/date_view.html") {
    var today = new Date(), d = today.getFullYear() * 10000 + (today.getMonth() + 1) * 100 + today.getDate();
    args.push({ F126: String(d) }, { F127: String(d) });
  }
  callNative("Get_Ret", q.funcid || "1192", args);
}

function orderPage(path, q) {
  show("<h1>股份转让委托</h1>" +
       "<label>证券代码 <input id=\"code\" maxlength=\"6\"></label>" +
       "<label>委托价格 <input id=\"price\"></label>" +
       "<label>委托数量 <input id=\"amount\"></label>" +
       "<button onclick=\"sendOrder()\">委托</button><div id=\"result\"></div>");
}

// The order pages that sell end in "mc.html" (yxmc, djmc, cjqrmc); the others buy.
function sendOrder() {
  var sells = /mc\.html/.test((Pages.current || "").split("?")[0]);
  callNative("Get_Ret", "1114", [
    { F140: document.getElementById("code").value },
    { F145: document.getElementById("price").value },
    { F144: document.getElementById("amount").value },
    { F130: sells ? "1" : "0" }
  ]);
}

window.onload = function () {
  callNative("Get_Dev", "0");
  callNative("Get_Src", "0");
  callNative("Get_Size", "0");
};
