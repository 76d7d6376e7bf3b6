/*
 * Serves the sandbox broker's small web pages by registering one route per path in the
 * constructor. Fixed pages are built once there, while pages that depend on the query are built by
 * a lambda on each request. Those lambdas read values with query, pass what they echo through
 * escaped, turn list positions into valid ones with index, and mostly wrap the result with html.
 * They capture nothing and share just the constant table kTabs, so requests leave no state behind
 * in this class.
 */
#include "tests/peers/sandbox/SandboxWebSite.h"

#include <array>
#include <cctype>

#include "platform/foundation/EntityText.h"
#include "platform/foundation/Strings.h"

namespace qor::peers {

namespace {

using Response = LoopbackHttpServer::Response;
using Request = LoopbackHttpServer::Request;

// The value of `name` in the request's query, percent-decoded; "" when absent or malformed.
std::string query(const Request& r, const std::string& name) {
    const auto q = r.target.find('?');
    if (q == std::string::npos) return {};
    // The added "&" lets the first parameter match like the later ones, and searching for "&name="
    // keeps "id" from matching inside a longer name such as "khid". When a name is repeated, the
    // first one counts.
    const std::string all = "&" + r.target.substr(q + 1);
    const auto at = all.find("&" + name + "=");
    if (at == std::string::npos) return {};
    // The 2 counts the "&" and the "=". In "&tab=1&id=2" the name "id" is found at 6, so its value
    // starts at 6 + 2 + 2 = 10.
    const auto from = at + name.size() + 2;
    // For the last parameter find returns npos; the count is then still huge and substr stops at
    // the end of the text.
    return ns::str::percentDecode(all.substr(from, all.find('&', from) - from)).value_or("");
}

// Query values go back into the pages; nothing of them may become markup.
std::string escaped(const std::string& text) { return ns::escapeEntities(text); }

// Title and body go into the markup unchanged, the title twice, so callers must escape request
// text first.
Response html(const std::string& title, const std::string& body) {
    return Response{200,
                    {{"Content-Type", "text/html; charset=utf-8"}},
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                        "</title><style>body{font-family:sans-serif;margin:24px;line-height:1.6}"
                        "h1{font-size:22px;color:#b22}</style></head><body><h1>" +
                        title + "</h1>" + body + "<p style=\"color:#888\">（沙盒券商的示例页面）</p></body></html>",
                    0};
}

// The three tabs of broker 16's information pages and their articles.
struct Tab {
    const char* name;
    std::array<const char*, 3> titles;
};
// The position of a tab and of a title in this table are the "tab" and "id" numbers in the links,
// so reordering entries changes what an existing link opens.
constexpr std::array<Tab, 3> kTabs{{
    {"资讯", {"沪深两市早盘震荡", "央行开展逆回购操作", "券商板块午后走强"}},
    {"研究", {"银行业月度跟踪", "消费行业年度展望", "新能源车产业链点评"}},
    {"市场", {"融资融券余额变化", "沪深港通资金流向", "新股申购一览"}},
}};

// Turns a query value into a valid position, with 0 for anything unusable. With limit 3, "2" gives
// 2, while "3", "-1", "x" and an empty text give 0. The result can index an array of limit entries
// without a further check.
int index(const std::string& text, int limit) {
    const int n = text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ? 0 : std::atoi(text.c_str());
    return n >= 0 && n < limit ? n : 0;
}

}  // namespace

// Expects the raw code and escapes it here; a caller that escaped it as well would show the
// entities as text.
std::string SandboxWebSite::mineNotes(const std::string& code) {
    const std::string c = escaped(code);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><infos><size>3</size><code>" + c + "</code>";
    // The loop's bound must agree with the size of 3 written above. The days run from 20260105 to
    // 20260107; i + 4 has to stay a single digit because the text before it already ends in 0.
    for (int i = 1; i <= 3; ++i)
        xml += "<info><time>2026010" + std::to_string(i + 4) + "</time><title>" + c + " 信息地雷" + std::to_string(i) +
               "</title><content>" + c + " 的第" + std::to_string(i) + "条提示。</content></info>";
    return xml + "</infos>";
}

SandboxWebSite::SandboxWebSite(uint16_t port) : m_server(LoopbackHttpServer::Tls::None, port) {
    auto& s = m_server;
    s.route("/", html("Vesk软件", "<p>行情交易终端的示例主页。</p>"));
    s.route("/appstore/vesk.html", html("Vesk证券 新版本", "<p>沙盒里没有可下载的新版本。</p>"));
    // The service menu's rows.
    s.route("/trevam/service/viviror/index.htm", html("理财服务", "<p>营业部理财产品与服务介绍。</p>"));
    s.route("/sms", html("短信理财通", "<p>每日收盘点评与个股提醒，以短信发送到您的手机。</p>"));
    // The customer number is echoed from "khh"; without it the page still appears, with a blank in
    // its place.
    s.route("/trevam/expert/nodelist_showa_zev.jsp", [](const Request& r) {
        return html("专家在线", "<p>客户号 " + escaped(query(r, "khh")) + "，今日在线专家：张分析师、李分析师。</p>");
    });
    s.route("/mytzgw", [](const Request& r) {
        return html("我的投资顾问", "<p>客户号 " + escaped(query(r, "khh")) + " 的投资顾问：王顾问，电话 95500。</p>");
    });
    s.route("/trevam/service/95500.htm", html("客服热线 95500", "<p>交易日 8:30-17:00 人工服务。</p>"));
    s.route("/trevam/zhuanyeban/zezo/zezo.html", html("软件操作向导", "<p>点击底部的标签切换行情、资讯与交易。</p>"));
    // The wealth panel's login page and the page it leads to.
    s.route("/qnblogin", [](const Request& r) {
        // Just the presence of a non-empty "k" selects the logged-in wording. Its value is neither
        // checked nor shown.
        const std::string who = query(r, "k").empty() ? "未登录交易" : "已登录交易";
        return html("理财服务", "<p>" + who + "。</p><p><a href=\"/fund/list.htm\">基金产品列表</a></p>");
    });
    // The wealth screen's plan page, beside the login page.
    s.route("/qnbhome", [](const Request& r) {
        // Uses the same test on "k" as the login page, so both pages agree for the same query.
        const std::string who = query(r, "k").empty() ? "登录交易后可查看您的财管计划" : "您的财管计划";
        return html("财管计划", "<p>" + std::string(who) +
                                   "。</p><ul><li>稳健理财：货币基金与债券基金</li><li>定期定额：每月投资指数基金</li></ul>");
    });
    s.route("/fund/list.htm", html("基金产品列表", "<ul><li>沙盒货币基金 A</li><li>沙盒债券基金 C</li></ul>"));
    // The related news of a security.
    s.route("/trevam/articlereport/xgzx.jsp", [](const Request& r) {
        // Escaped once here, because the code goes into the title as well as the body.
        const std::string code = escaped(query(r, "zqdm"));
        return html(code + " 相关资讯", "<ul><li>" + code + " 发布年度报告</li><li>" + code + " 召开股东大会</li></ul>");
    });
    // Broker 16's information pages: links relative to the server, as its pages write them.
    s.route("/indexpad.jsp", [](const Request& r) {
        const int tab = index(query(r, "tab"), static_cast<int>(kTabs.size()));
        std::string body;
        // The "&amp;" in the link is read by a browser as "&", so the second article of tab 1 is
        // requested as article.jsp?tab=1&id=1. Being relative, it resolves to /article.jsp beside
        // this page.
        for (size_t i = 0; i < kTabs[tab].titles.size(); ++i)
            body += "<p><a href=\"article.jsp?tab=" + std::to_string(tab) + "&amp;id=" + std::to_string(i) + "\">" +
                    kTabs[tab].titles[i] + "</a></p>";
        return html(kTabs[tab].name, body);
    });
    s.route("/article.jsp", [](const Request& r) {
        // Both numbers pass through index, so a missing or out-of-range one opens the first tab or
        // the first article instead of failing.
        const Tab& tab = kTabs[index(query(r, "tab"), static_cast<int>(kTabs.size()))];
        const char* title = tab.titles[index(query(r, "id"), static_cast<int>(tab.titles.size()))];
        // Built without html, so there is no heading or footer: one paragraph holds the title, the
        // time and the text, separated by line breaks.
        return Response{200,
                        {{"Content-Type", "text/html; charset=utf-8"}},
                        std::string("<html><body><p>") + title + "<br/>2026-01-05 09:30<br/>" + title +
                            "：沙盒资讯正文，仅供界面演示。</p></body></html>",
                        0};
    });
    // The code is passed on unescaped because mineNotes does the escaping.
    s.route("/veskzx/MineInfo", [](const Request& r) {
        return Response{200, {{"Content-Type", "text/xml; charset=utf-8"}}, mineNotes(query(r, "code")), 0};
    });
}

}  // namespace qor::peers
