// Writes seed inputs for the fuzz targets from what the fake servers of tests/peers answer: the
// sandbox's trade desks, its upgrade server and page package, its cloud store answering the cloud
// services' own requests, and the proxy and SKEP family encoders. Each seed goes to
// <folder>/<target>/peer_<name>, laid out as its target reads its input (see each target's head
// comment). Run it again after a peer's answers change:
//
//   fuzz_seeds fuzz/corpus
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "SessionManager/Cloud/GroupFiles.h"
#include "formats/CoreUtil.h"
#include "fuzz/CloudRuns.h"
#include "fuzz/TcLink.h"
#include "platform/foundation/ZipArchive.h"
#include "skep/DirectIo.h"
#include "skep/ProxyRequests.h"
#include "taapi/TAJob_TFS.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/quote/CoreQuoteMarket.h"
#include "tests/peers/quote/QuoteListFixtures.h"
#include "tests/peers/sandbox/CoreCloudStore.h"
#include "tests/peers/sandbox/CoreTradeLogins.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/sandbox/SandboxUpgrade.h"
#include "tests/peers/skep/FileService.h"
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeHkCashDesk.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeKeyDesk.h"

namespace {

namespace fs = std::filesystem;

fs::path gRoot;

// Writes a seed unless the target already has one of the same bytes.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    static std::map<std::string, std::set<std::string>> written;
    if (!written[target].insert(bytes).second) return;
    const fs::path dir = gRoot / target;
    fs::create_directories(dir);
    std::ofstream(dir / ("peer_" + name), std::ios::binary | std::ios::trunc) << bytes;
}

// The screens of the trade_forms target, by its first byte: the forms, lists and watch list that
// take an answer under every kind, and the screens that take the answer of one request.
constexpr int kTradeScreens = 15;
const std::vector<int> kAllScreens = [] {
    std::vector<int> all;
    for (int screen = 0; screen < kTradeScreens; ++screen) all.push_back(screen);
    return all;
}();
constexpr int kNameAndFunds = 15, kBatchSlices = 16, kFundRisk = 17, kRiskWindow = 18;
// The risk window's variants: the notice's five kinds, each with its confirm and its cancel.
std::vector<int> RiskWindowPicks() {
    std::vector<int> picks;
    for (int variant = 0; variant < 10; ++variant) picks.push_back(kRiskWindow + 19 * variant);
    return picks;
}

void formSeeds(const std::string& name, const std::string& answer, const std::vector<int>& screens) {
    for (int screen : screens) seed("trade_forms", name + "_" + std::to_string(screen), char(screen) + answer);
}

// ---- the trade platform's multi-account logins: the sandbox's answers to the login and fetch ----

// One part of a bridge_trade_logins input: a 2-byte length and the bytes.
std::string lengthPart(const std::string& bytes) {
    return std::string{char(bytes.size() & 0xFF), char(bytes.size() >> 8)} + bytes;
}

void tradeLoginAnswers() {
    const qor::peers::CoreTradeLogins desk(std::make_shared<peers::SandboxAccounts>());
    // The login text as a screen hands it over: the account, its password, the machine texts with
    // the address mark the bridge fills in, and field 1210.
    auto loginText = [](const std::string& account, const std::string& password) {
        return "IX,SPEC=2594,STRUCT=100\r\n0||1|||\r\n120,F120|134,F134|1292,F1292|1235,F1235|1210,F1210|125,F125|\r\n" +
               account + "|" + password + "|m;***wwipreplaceflag****|mi|x\\sy||\r\n";
    };
    const std::string userText = "IX,SPEC=2594,STRUCT=0\r\n0||1|||\r\n1,user_id|\r\n88000001|\r\n";
    struct Case {
        const char* name;
        uint8_t road;
        std::string login, address;
    };
    const Case cases[] = {
        {"jy", 0, loginText("88000001", peers::SandboxAccounts::kPassword), "203.0.113.9"},
        {"jy_relogin", 16, loginText("88000001", peers::SandboxAccounts::kPassword), "203.0.113.9,198.51.100.1"},
        {"jy_machine_flag", 4, loginText("88000003", peers::SandboxAccounts::kPassword), ""},
        {"jy_fetch_error", 8, loginText("88000001", peers::SandboxAccounts::kPassword), "203.0.113.9"},
        {"jy_wrong_password", 0, loginText("88000001", "1"), "203.0.113.9"},
        {"jy100", 1, loginText("88000004", peers::SandboxAccounts::kPassword), "203.0.113.9"},
        {"jy200", 2, loginText("88000001", peers::SandboxAccounts::kPassword), ""},
        {"account_login", 3, userText, ""},
        {"account_login_unknown", 3, "IX,SPEC=2594,STRUCT=0\r\n0||1|||\r\n1,user_id|\r\nnobody|\r\n", ""},
    };
    for (const Case& c : cases) {
        const uint8_t prefix = c.road & 3;
        const std::string login = prefix == 3 ? *desk.Answer("xx:login", c.login) : *desk.Answer("JY:100", c.login);
        const std::string fetch = desk.Answer("JY:112", c.login).value_or("");
        seed("bridge_trade_logins", c.name,
             std::string(1, char(c.road)) + lengthPart(c.login) + lengthPart(c.address) + lengthPart(login) + fetch);
    }
    // TC parameters whose password holds '=': a secret field keeps everything after its first.
    seed("bridge_trade_logins", "tc_params_password_with_equals",
         std::string(1, '\0') + lengthPart("F120=88000001&F134=pa=ss=&F125=a=b&F121"));
}

// ---- trade answers: the sandbox desks' answers to the requests the client sends after a login ----

// The screens of trade_screen_answers that ask for a trade function's answer.
std::vector<uint8_t> ScreensOf(const std::string& function) {
    if (function == "100") return {0x00, 0x01, 0x11};
    if (function == "104" || function == "110" || function == "1116") return {0x00};
    if (function.rfind("21", 0) == 0 || function == "2200") return {0x03, 0x13, 0x05, 0x15};
    if (function == "1122" || function == "1136") return {0x23, 0x33};
    if (function == "502" || function == "504" || function == "506") return {0x04, 0x14};
    if (function == "3000" || function == "600") return {0x07};
    return {};
}

void tradeAnswers() {
    auto logins = std::make_shared<peers::SandboxAccounts>();
    peers::TradeAccountDesk desk(logins);
    struct Login {
        const char* name;
        const char* account;
    };
    const Login accounts[] = {{"a", "88000001"}, {"hk", "88090001"}, {"margin", "88000003"}, {"futures", "88000004"}};
    // The requests of the login, the account lists and the query pages the forms show.
    const char* const functions[] = {"100", "1122", "104", "110", "502", "504", "506", "508", "510", "512",
                                     "522", "540", "542", "600", "602", "604", "908", "922", "1114", "1116",
                                     "1136", "2100", "2104", "2106", "2114", "2200", "3000", "3204"};
    for (const Login& login : accounts) {
        for (const char* function : functions) {
            peers::TradeRequest request;
            request.text = std::string("FuncID=") + function + "&F120=" + login.account + "&F134=" +
                           peers::SandboxAccounts::kPassword + "&F1287=1&F1288=20";
            std::optional<peers::TradeAnswer> answer = logins->Answer(request);
            if (!answer) answer = desk.Answer(request);
            if (!answer || answer->text.empty()) continue;
            const std::string name = std::string(login.name) + "_" + function;
            seed("trade_answers", name, peers::Gb18030(answer->text));
            // The screens take the same answers, each screen (the first byte) each answer under
            // every kind: one account's answers, and the margin account's for the margin screens.
            if (login.name == std::string("a")) formSeeds(name, peers::Gb18030(answer->text), kAllScreens);
            if (login.name == std::string("margin")) formSeeds(name, peers::Gb18030(answer->text), {2, 5});
            // screen_answers' trade screens (the first byte): the Hong Kong account's answers for
            // the Hong Kong transfer and new issue, the A-share account's for the others.
            const std::vector<int> screens = login.name == std::string("hk") ? std::vector<int>{0, 1}
                                             : login.name == std::string("a") ? std::vector<int>{2, 3, 4, 5, 6}
                                                                              : std::vector<int>{};
            for (int screen : screens)
                seed("screen_answers", name + "_" + std::to_string(screen), char(screen) + peers::Gb18030(answer->text));
            // The screens outside the forms take the answers of their own requests: the first
            // byte picks the screen (trade_screen_answers.cpp). One account's lists are enough;
            // each account's login answer differs.
            if (login.name != std::string("a") && function != std::string("100")) continue;
            for (uint8_t screen : ScreensOf(function))
                seed("trade_screen_answers", name + "_" + std::to_string(screen),
                     std::string(1, char(screen)) + peers::Gb18030(answer->text));
        }
    }
    // The Hong Kong new issue's offer, which the desk gives for the issue's code alone: its
    // subscription quantities and financing tiers in the rows.
    {
        peers::TradeRequest request;
        request.text = std::string("FuncID=1158&F120=88090001&F134=") + peers::SandboxAccounts::kPassword +
                       "&F140=" + peers::TradeHkCashDesk::kIpoCode;
        if (auto answer = desk.Answer(request); answer && !answer->text.empty())
            seed("screen_answers", "hk_1158_1", '\1' + peers::Gb18030(answer->text));
    }
    // The margin account's lists of what it owes, after a financing buy and a short sell opened a
    // contract and a short: the owed shares (606), the held shares that repay them (610) and the
    // contracts cash repays (3204), each list answered as its operation's form reads it.
    const std::string margin = std::string("&F120=88000003&F134=") + peers::SandboxAccounts::kPassword;
    for (const char* order : {"F130=69", "F130=70"}) {
        peers::TradeRequest request;
        request.text = std::string("FuncID=202&F140=600000&F144=100&F166=1&") + order + margin;
        desk.Answer(request);
    }
    for (const char* function : {"606", "610", "3204"}) {
        peers::TradeRequest request;
        request.text = std::string("FuncID=") + function + margin + "&F1287=1&F1288=20";
        if (auto answer = desk.Answer(request); answer && !answer->text.empty())
            seed("trade_answers", std::string("margin_owed_") + function, peers::Gb18030(answer->text));
    }
    // The southbound funds answer with the price step table, as the Hong Kong form's tests answer
    // it (the sandbox has no southbound desk).
    seed("trade_answers", "southbound_funds",
         peers::Gb18030(peers::TradeTable("", {{"N301", "可用资金"}, {"N1227", "价位表"}, {"N278", "参考汇率"}, {"N145", "价格"},
                                               {"N187", "可买数量"}, {"N201", "可卖数量"}, {"N1166", "交易日"}},
                                          {{"80000.00", "0.01,0.25,0.001,@0.25,0.5,0.005,@", "0.9123", "0.300", "2000",
                                            "8000", "交易日\\r\\n12月15日"}})));
    // The order and fund desks' answers to the requests of the screens that take one answer: the
    // name and funds of a code, an order (each slice of a batch), a fund purchase above the
    // account's risk level sent with the risk check, and a confirmed risk notice.
    struct Asked {
        const char* name;
        int16_t kind;
        const char* text;
        std::vector<int> screens;
    };
    const Asked asked[] = {
        {"name_funds", 51, "FuncID=500&F140=600000&F130=0", {kNameAndFunds}},
        {"order", 9, "FuncID=202&F140=600000&F145=10.05&F144=300&F130=0", {kBatchSlices}},
        {"fund_risk", 24, "FuncID=2100&F402=000011&F400=1&F405=1000.00&F1223=1", {kFundRisk, kRiskWindow}},
        {"risk_confirmed", 159, "FuncID=170&F113=8", RiskWindowPicks()},
    };
    for (const Asked& a : asked) {
        peers::TradeRequest request;
        request.kind = a.kind;
        request.text = std::string(a.text) + "&F120=88000001&F134=" + peers::SandboxAccounts::kPassword;
        if (auto answer = desk.Answer(request); answer && !answer->text.empty())
            formSeeds(a.name, peers::Gb18030(answer->text), a.screens);
    }
    // The tests' risk answers: a level 2 notice with its link and two buttons, a level 3
    // question, and the notice of the fund forms' shell window (the marker in the message).
    const std::string notice = "忽略{T}风险揭示书{T}http://broker.example/risk{T}第一行\\r\\n第二行{T}2{T}同意,不同意{T}风险提示{T}";
    const std::vector<std::pair<std::string, std::string>> riskColumns = {
        {"N141", "证券名称"}, {"N301", "可用资金"}, {"N1223", "风险等级"}, {"N149", "提示"}, {"N1284", "标题"}, {"N946", "昨收"}};
    for (const char* level : {"2", "3", "4", "5"})
        formSeeds(std::string("risk_level_") + level,
                  peers::Gb18030(peers::TradeTable(
                      "", riskColumns,
                      {{"浦发银行", "100000.00", level, level == std::string("3") ? "该证券为风险警示证券,是否继续?" : notice,
                        "适当性提示", "10.00"}})),
                  {kNameAndFunds});
    const std::string windowNotice = peers::Gb18030(peers::TradeTable(
        "", {{"N149", "提示"}, {"N1223", "风险"}, {"N1284", "标题"}, {"N1249", "地址"}},
        {{"适当性匹配{T}风险揭示书{T}http://r.example/book{T}您的风险等级为保守型\\r\\n请确认(null){T}2{T}确认,取消{T}风险提示{T}", "1",
          "提示", "https://x"}}));
    formSeeds("risk_notice", windowNotice, {kFundRisk});
    formSeeds("risk_notice", windowNotice, RiskWindowPicks());
    const std::string refusal = peers::Gb18030(peers::TradeRefusal("-2001", "账号或密码错误"));
    seed("trade_answers", "refusal", refusal);
    formSeeds("refusal", refusal, kAllScreens);
    formSeeds("refusal", refusal, {kNameAndFunds, kBatchSlices, kFundRisk, kRiskWindow});
    for (uint8_t screen = 0; screen < 9; ++screen)
        seed("trade_screen_answers", "refusal_" + std::to_string(screen), std::string(1, char(screen)) + refusal);
    seed("trade_screen_answers", "ok_6", "\x06" + peers::Gb18030(peers::TradeTable("ok", {}, {})));
    // The login's risk check that finds the account at level 3: its notice, which the login form
    // shows to be confirmed (no sandbox desk rates an account so).
    seed("trade_screen_answers", "login_risk_notice_0",
         std::string(1, '\0') + peers::Gb18030(peers::TradeTable("", {{"N1223", "风险等级"}, {"N149", "提示"}},
                                                                  {{"3", "您的账户风险等级已过期,请重新评估后交易"}})));
    // The main screen's futures statement as the sandbox answers the futures account (no desk
    // keeps one: the broker's empty table), and its confirmation (the order desk's); the
    // statement of two lines, and the refusal of one not made yet, as the server words them.
    seed("trade_screen_answers", "statement_8", "\x08" + peers::Gb18030(peers::TradeTable("ok", {}, {})));
    peers::TradeRequest confirm;
    confirm.kind = 205;
    confirm.text = std::string("FuncID=170&F113=1&F120=88000004&F134=") + peers::SandboxAccounts::kPassword;
    if (auto answer = desk.Answer(confirm); answer && !answer->text.empty())
        seed("trade_screen_answers", "statement_confirmed_8", "\x08" + peers::Gb18030(answer->text));
    seed("trade_screen_answers", "statement_lines_8",
         "\x08" + peers::Gb18030(peers::TradeTable("", {{"N149", "信息"}}, {{"客户号 88000004"}, {"权益 1000.00"}})));
    seed("trade_screen_answers", "statement_not_made_8", "\x08" + peers::Gb18030(peers::TradeRefusal("7", "今日结算单尚未生成")));
    // The key exchange: the sandbox's offer, and a key sealed for a client record.
    peers::TradeKeyDesk keys;
    seed("trade_screen_answers", "key_offer", "\x02" + keys.Offer());
    if (auto sealed = peers::TradeKeyDesk::KeyAnswer("00112233AABBCCDD", peers::TradeKeyDesk::PublicRecord()))
        seed("trade_screen_answers", "key_sealed", "\x12" + *sealed);
}

// ---- the level-2 adapter: the sandbox quote core's 4650 answers under a source's quote ---------------

void level2Answers() {
    namespace market = qor::peers::CoreQuoteMarket;
    auto part = [](const std::string& bytes) {
        return std::string{char(bytes.size() & 0xFF), char(bytes.size() >> 8)} + bytes;
    };
    const std::string source =
        R"({"datetime":"20261214103005","preClosePrice":10,"lastPrice":10.42,"volume":123456,"amount":1.5e6,)"
        R"("buyPrices":[10.39,10.40],"buyVolumes":[300,200],"sellPrices":[10.43],"sellVolumes":[400]})";
    const qor::peers::SandboxSecurity stock = market::security(1, "600000");
    for (int levels : {5, 10}) {
        const std::string answer = market::hqInfoAnswer(stock, 3, levels, 20261214);
        seed("level2_source", "quote_" + std::to_string(levels), std::string(1, '\0') + part(answer) + part("") + source);
    }
}

// ---- the core services' answers: the sandbox's account and push links, its quote core's PageAll --------

void serviceAnswers() {
    namespace market = qor::peers::CoreQuoteMarket;
    // The account check's answer carries the token field the single sign-on answer is read for.
    seed("service_answers", "sso", std::string(1, '\0') + qor::peers::SandboxBroker::checkUserAnswer());
    // The push login as the sandbox answers it: device token 8801, the device record asked for.
    std::string pushLogin(74, '\0');
    pushLogin[0] = char(8801 & 0xFF);
    pushLogin[1] = char(8801 >> 8);
    pushLogin[73] = 1;
    seed("service_answers", "push_login", "\x01" + pushLogin);
    seed("service_answers", "error_text", "\x02网络连接已断开");
    seed("service_answers", "receipt_push", "\x03{\"recv_type\": 1, \"content\": \"m-1\"}");
    seed("service_answers", "upload_taken", "\x04[[0,\"ok\"]]");
    seed("service_answers", "upload_refused", "\x04[[1,\"busy\"]]");
    const qor::peers::SandboxSecurity stock = market::security(1, "600000");
    for (uint8_t page : {5, 6, 7})
        seed("service_answers", "page_all_" + std::to_string(page),
             std::string(1, char(page)) + market::pageAllAnswer(stock, 3, 5, 10, 20261214));
    seed("service_answers", "page_all_error", "\x0D行情主站忙");
    seed("quote_records", "page_all", market::pageAllAnswer(stock, 3, 5, 10, 20261214));
}

// ---- the upgrade server's version answer and its packages ---------------------------------------

void upgradeAnswers() {
    using qor::peers::SandboxUpgrade;
    const std::string page = SandboxUpgrade::PagePackage("<html>sandbox page</html>");
    const std::string patch = qor::peers::BuildZip({{"rIvodu.xml", "<root/>"}, {"timecfg.ini", "[time]\r\n"}});
    SandboxUpgrade server;
    server.publish({{.name = "html", .fileName = "html.zip", .bytes = page, .unzipPath = "html"},
                    {.name = "patch", .fileName = "patch.zip", .bytes = patch, .unzip = 0},
                    {.name = "web", .fileName = "/pkg/web.zip", .bytes = page, .http = true},
                    {.name = "frame", .fileName = "frame.bin", .bytes = "frame", .pkgType = 0, .versionSt = 2}});
    seed("upgrade_answers", "version_answer", std::string(1, '\0') + *server.answerCall("VersionAdm2:QueryUpgradeInfo", ""));
    server.publish({});
    seed("upgrade_answers", "version_answer_empty",
         std::string(1, '\0') + *server.answerCall("VersionAdm2:QueryUpgradeInfo", ""));
    const std::string secured =
        qor::peers::BuildZip({{"manifest.json", "{\"Public\":{\"DecryptRule\":\"*.js\"}}"},
                              {"index.htm", "<html>secured</html>"},
                              {"app.js", std::string("enciphered-block", 16)}});
    seed("upgrade_answers", "secured_index", "\x01html/pages/index.htm\n" + secured);
    seed("upgrade_answers", "secured_script", "\x01html/pages/app.js\n" + secured);
    seed("upgrade_answers", "page_package", "\x01html/pages/html/index.htm\n" + page);

    seed("zip_packages", "page_package", page);
    seed("zip_packages", "trade_pages", qor::peers::BuildZip({{"mobile_wt/index.html", "<html>trade</html>"},
                                                               {"mobile_wt/js/app.js", "var a = 1;"},
                                                               {"mobile_wt/css/", ""}}));
    seed("zip_packages", "patch_package", patch);
    seed("zip_packages", "open_url", "https://broker.example/notice?id=7&from=trade");
}

// ---- the cloud store answering the cloud services' own requests ----------------------------------

void cloudAnswers() {
    namespace qm = qor::mobile;
    qor::peers::CoreCloudStore store;
    int n = 0;
    auto keep = [&n](char selector) {
        return [&n, selector](const std::string& name, const std::string& answer) {
            std::string file = name;
            for (char& c : file)
                if (c == ':' || c == '.') c = '_';
            seed("cloud_answers", std::to_string(++n) + "_" + file, std::string(1, selector) + answer);
        };
    };
    {
        // A changed group uploads, then the run goes on to the group list and the private data.
        fuzz_cloud::SyncRun run;
        run.service.SetValue("AutoSyncPriData", 1);
        run.service.SetValue("GroupName", "vad", 1);
        auto* state = run.core.State();
        state->SetString("PriChange/Status/vad_1", "serverver", "7", -1, 0);
        state->SetString("PriChange/Status/vad_1", "CurServerVer", "8", -1, 0);
        state->SetString("PriChange/Status/vad_1", "LastChangeTime", "100", -1, 0);
        state->SetInt("PriChange/Status/vad_1", "Change", 1, -1, 0);
        run.core.Write("vad.blk", "1600000\r\n0000001\r\n1600036\r\n");
        run.core.Write("blocknew.cfg", qm::MakeGroupRecord("tech", "TECH"));
        run.core.Write("TECH.blk", "0300750\r\n");
        run.service.Start(0, "");
        fuzz_cloud::AnswerAll(run.core, run.service, store, keep('\2'));
    }
    {
        // Another device downloads what was uploaded.
        fuzz_cloud::SyncRun run;
        run.service.Start(0, "");
        fuzz_cloud::AnswerAll(run.core, run.service, store, keep('\1'));
    }
    {
        // The cloud service uploads a group.
        fuzz_cloud::CloudRun run;
        run.svc.SetValue("AutoSyncPriData", 1);
        run.core.Write("blocknew.cfg", qm::MakeGroupRecord("g", "G"));
        run.core.Write("G.blk", "1600000\r\n0000002\r\n");
        run.svc.SetValue("UpAllData", 1);
        fuzz_cloud::AnswerAll(run.core, run.svc, store, keep('\0'));
    }
    {
        // Another device's cloud service downloads everything.
        fuzz_cloud::CloudRun run;
        run.svc.SetValue("DownAllData", 0, 0, "");
        fuzz_cloud::AnswerAll(run.core, run.svc, store, keep('\0'));
    }
    for (int which = 0; which < 3; ++which) {
        // A group's own sync tasks: its upload, its incremental sync and its delete.
        fuzz_cloud::CloudRun run;
        fuzz_cloud::StartGroupTask(run, which);
        fuzz_cloud::AnswerAll(run.core, run.svc, store, keep(char(4 + which)));
    }
    {
        // The store hands the incremental sync's copy back empty, so the client keeps its own; a
        // cloud that hands one back has it written into the group's file: as text, packed
        // (storage 4), and packed but not unpackable, which leaves the file as it was.
        auto synch = [](const std::string& storage, const std::string& data) {
            return "\5IX,SPEC=14882,STRUCT=PData.SynchCloud\n0||1|||\n1,DataID|2,Version|3,StorageType|4,Content|\n41|3|" +
                   storage + "|{\"Data\":\"" + data + "\"}|\n";
        };
        const std::string lines = "1600036\\r\\n0600000\\r\\n";
        seed("cloud_answers", "synch_copy", synch("1", lines));
        seed("cloud_answers", "synch_copy_packed", synch("4", ZipBase64String("1600036\r\n0600000\r\n")));
        seed("cloud_answers", "synch_copy_not_unpackable", synch("4", "bm90IHBhY2tlZA=="));
    }
    {
        // A run that asks for the versions first.
        fuzz_cloud::SyncRun run;
        run.service.SetValue("QueryVer", 1);
        run.core.Write("blocknew.cfg", qm::MakeGroupRecord("tech", "TECH"));
        run.service.Start(0, "");
        fuzz_cloud::AnswerAll(run.core, run.service, store, keep('\7'));
    }
    {
        // A timer round after the login: the group list, a group and an indicator marked changed.
        fuzz_cloud::CloudRun run;
        fuzz_cloud::LoggedIn(run, store);
        qm::ILocalCfg* state = run.core.State();
        for (const char* key : {"G_3", "blocknew.cfg_2", "MA_2_0"}) {
            const std::string path = std::string("PriChange/Status/") + key;
            state->SetInt(path.c_str(), "Change", 1, -1, 0);
            state->SetInt(path.c_str(), "Sync", 0, -1, 0);
            state->SetString(path.c_str(), "LastChangeTime", "100", -1, 0);
        }
        state->SetString("PriChange/Status/G_3", "file", "G.blk", -1, 0);
        state->SetString("PriChange/Status/blocknew.cfg_2", "file", "blocknew.cfg", -1, 0);
        state->SetString("PriChange/Status/MA_2_0", "file", "ZBSJXXXXXXMA_2.blk", -1, 0);
        const std::string text = state->ToText();
        seed("cloud_answers", "timer_round", "\x80" + text);
        fuzz_cloud::TimerRound(run, store, text, keep('\4'));
    }
    seed("cloud_answers", "parameters", "\3{\"DataType\":3,\"Title\":\"G\",\"FileName\":\"G.blk\",\"Data\":\"1600000\\r\\n\"}");
}

// ---- screen_answers' quote screens and start_files' files ------------------------------------------

std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

void screenQuoteAnswers() {
    namespace qf = qor::peers::QuoteFixtures;
    // The sector panel's page request (4604: domain, column, start, count, order) and the quote
    // server's answer body, for the sectors and for a market.
    for (const auto& [name, domain] : {std::pair<const char*, int>{"sectors", 10000}, {"market", 0}}) {
        const std::string body = le16(4604) + le16(domain) + le16(14) + le16(0) + le16(12) + le16(1);
        const std::vector<uint8_t> answer = qf::answerRanking(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        seed("screen_answers", std::string("sector_page_") + name, '\7' + std::string(answer.begin(), answer.end()));
    }
    // The information panel's tree file (4631: first, start, count, the file's name in 100 bytes).
    std::string body = le16(4631) + std::string(4, '\0') + std::string(4, '\0') + std::string("\x30\x75\0\0", 4) +
                       "infoshop/zxinfo.xml";
    body.resize(14 + 100, '\0');
    const std::vector<uint8_t> tree =
        qf::answerInfoText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    seed("screen_answers", "info_tree", '\10' + std::string(tree.begin(), tree.end()));
    // The statement view's address and a fund plan row with its dates, as the desks answer them.
    seed("screen_answers", "statement_address",
         '\6' + peers::Gb18030(peers::TradeTable("ok", {{"N1249", "url"}}, {{"http://127.0.0.1:27180/dzd.html?id=1"}})));
    seed("screen_answers", "fund_plan_row",
         '\3' + peers::Gb18030(peers::TradeTable("ok", {{"N140", "jjdm"}, {"N141", "jjmc"}, {"N1", "ksrq"}, {"N2", "zzrq"},
                                                        {"N3", "dqrq"}, {"N4", "sgje"}, {"N5", "tjr"}, {"N6", "wtrq"},
                                                        {"N7", "wtbh"}, {"N8", "lsh"}},
                                                 {{"000001", "华夏成长", "20260101", "20261231", "20260215", "200.00",
                                                   "", "20251220", "7", "88"}})));
}

// start_files: the shipped files the application reads at start, by their reader (the first byte).
void startFiles() {
    const fs::path resources = gRoot.parent_path().parent_path() / "resources";
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    seed("start_files", "resolv_conf",
         std::string(1, '\0') + "# written by the system's resolver\nnameserver 192.0.2.53\n  nameserver\t2001:db8::53 # second\n"
         "search example.net\noptions edns0\nnameserver\n");
    for (const char* name : {"MarketSort.xml", "colorset.xml", "zbparam.xml"})
        seed("start_files", std::string("xml_") + name, '\1' + read(resources / "bundle" / name));
    for (const auto& entry : fs::recursive_directory_iterator(resources / "home"))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            seed("start_files", "xml_home_" + entry.path().filename().string(), '\1' + read(entry.path()));
    // The trade pages' package as the application ships it, and one without its index page.
    std::vector<std::pair<std::string, std::string>> pages;
    for (const auto& entry : fs::recursive_directory_iterator(resources / "web" / "mobile_wt"))
        if (entry.is_regular_file())
            pages.emplace_back("mobile_wt/" + fs::relative(entry.path(), resources / "web" / "mobile_wt").generic_string(),
                               read(entry.path()));
    std::sort(pages.begin(), pages.end());
    seed("start_files", "page_package", '\2' + qor::peers::BuildZip(pages));
    pages.erase(std::remove_if(pages.begin(), pages.end(), [](const auto& e) { return e.first == "mobile_wt/index.html"; }),
                pages.end());
    seed("start_files", "page_package_no_index", '\2' + qor::peers::BuildZip(pages));

    // The image package the build assembles for the bundle, cut where a copy could end; one that
    // has its marker image and an entry climbing out of the cache root; one whose marker image
    // claims a size far beyond its bytes (in its local header and its directory entry).
    const std::string images = read(QOR_BUNDLE_DIR "/qorBundle.bundle.zip");
    if (images.empty()) {
        std::fprintf(stderr, "fuzz_seeds: no %s (build qor_bundle first)\n", QOR_BUNDLE_DIR "/qorBundle.bundle.zip");
        return;
    }
    seed("start_files", "image_package", '\3' + images);
    seed("start_files", "image_package_cut", '\3' + images.substr(0, images.size() / 2));
    const std::string marker = "qorBundle.bundle/close.png";
    std::string png;
    {
        const fs::path copy = fs::temp_directory_path() / "qor-seed-images.zip";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << images;
        ns::ZipArchive zip;
        if (zip.open(copy.string()) && zip.locate(marker)) png = zip.readEntry().value_or("");
        fs::remove(copy);
    }
    seed("start_files", "image_package_climbing",
         '\3' + qor::peers::BuildZip({{marker, png}, {"qorBundle.bundle/../../../../escaped.png", png}}));
    std::string huge = qor::peers::BuildZip({{marker, png}});
    auto putU32 = [&huge](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    putU32(22, 0x7FFFFFFF);
    putU32(huge.find(std::string("PK\1\2", 4)) + 24, 0x7FFFFFFF);
    seed("start_files", "image_package_huge_entry", '\3' + huge);
}

// ---- the proxies' answers and SKEP answer packets -------------------------------------------------

// A loopback relay between the client and a proxy that keeps what the proxy sends back.
class Tap {
public:
    explicit Tap(uint16_t to) : to_(to) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), n);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Tap() {
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    std::string Received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

private:
    void Run() {
        const int client = ::accept(listener_, nullptr, nullptr);
        const int proxy = peers::ConnectLoopback("127.0.0.1", to_);
        pollfd p[2] = {{client, POLLIN, 0}, {proxy, POLLIN, 0}};
        char buf[4096];
        while (client >= 0 && proxy >= 0 && ::poll(p, 2, 2000) > 0) {
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                ::send(proxy, buf, size_t(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(proxy, buf, sizeof buf, 0);
                if (n <= 0) break;
                received_.append(buf, size_t(n));
                ::send(client, buf, size_t(n), MSG_NOSIGNAL);
            }
        }
        if (client >= 0) ::close(client);
        if (proxy >= 0) ::close(proxy);
    }
    uint16_t to_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::string received_;
    std::thread thread_;
};

void skepAnswers() {
    peers::EchoServer target;
    target.Start();
    struct Proxy {
        const char* name;
        peers::FakeProxy::Kind kind;
        int type;
        bool auth;
    };
    const Proxy proxies[] = {{"http", peers::FakeProxy::Kind::Http, PROXY_HTTP, false},
                             {"socks4", peers::FakeProxy::Kind::Socks4, PROXY_SOCKS4, false},
                             {"socks4a", peers::FakeProxy::Kind::Socks4a, PROXY_SOCKS4A, false},
                             {"socks5", peers::FakeProxy::Kind::Socks5, PROXY_SOCKS5, false},
                             {"socks5_user", peers::FakeProxy::Kind::Socks5, PROXY_SOCKS5, true},
                             {"relay", peers::FakeProxy::Kind::Relay, PROXY_CONNECT, false}};
    // The answer packets a server sends behind the tunnel.
    peers::SkepCodecKeys keys;
    peers::SkepPacket packet;
    packet.id = 7;
    packet.cmd = 3013;
    packet.body = "answer body";
    packet.option = "op";
    const std::string f11 = peers::EncodeSkepAnswer(peers::SkepFamily::F11, packet, keys);
    packet.fragment = 0;
    peers::SkepPacket last;
    last.id = 7;
    last.cmd = 3013;
    last.body = "end";
    const std::string f11Parts = peers::EncodeSkepAnswer(peers::SkepFamily::F11, packet, keys) +
                                 peers::EncodeSkepAnswer(peers::SkepFamily::F11, last, keys);
    packet.compress = 3;
    packet.fragment = 100;
    packet.body = std::string(300, 'z');
    const std::string f14 = peers::EncodeSkepAnswer(peers::SkepFamily::F14, packet, keys);
    peers::SkepPacket page;
    page.body = "{\"ok\":1}";
    const std::string http = peers::EncodeSkepAnswer(peers::SkepFamily::F14000, page, keys);
    const std::string error = peers::EncodeSkepError(peers::SkepFamily::F11, 7, -5, "refused");
    for (const Proxy& p : proxies) {
        peers::FakeProxy proxy(p.kind);
        if (p.auth) {
            proxy.script().socks5User = "user";
            proxy.script().socks5Password = "password";
        }
        proxy.Start();
        Tap tap(proxy.Port());
        CDirectIo io;
        io.SetProxy(p.type, "127.0.0.1", tap.Port(), p.auth, "user", "password");
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        DWORD error = 0;
        char message[256];
        io.ConnectViaProxy(&s, "127.0.0.1", target.Port(), &error, message, sizeof message);
        ::close(s);
        const std::string answer = tap.Received();
        const char kinds = char((p.type - 1) | (p.auth ? 8 : 0));
        seed("skep_answers", p.name + std::string("_f11"), std::string(1, kinds) + '\0' + answer + f11);
        seed("skep_answers", p.name + std::string("_f14"), std::string(1, kinds) + '\1' + answer + f14);
        seed("skep_answers", p.name + std::string("_http"), std::string(1, kinds) + '\2' + answer + http);
        // The SKEP peer's own proxy steps read the same answers (skep_peer_proxy: the kinds, then
        // what the proxy sends).
        seed("skep_peer_proxy", p.name, std::string(1, kinds) + answer);
    }
    {
        peers::FakeProxy relay(peers::FakeProxy::Kind::Relay);
        relay.script().relayStatus = "HTTP/1.1 403 Forbidden";
        relay.Start();
        Tap tap(relay.Port());
        CDirectIo io;
        io.SetProxy(PROXY_CONNECT, "127.0.0.1", tap.Port(), false, nullptr, nullptr);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        DWORD error = 0;
        char message[256];
        io.ConnectViaProxy(&s, "127.0.0.1", target.Port(), &error, message, sizeof message);
        ::close(s);
        seed("skep_peer_proxy", "relay_refused", std::string(1, char(PROXY_CONNECT - 1)) + tap.Received());
    }
    seed("skep_answers", "f11_fragments", std::string("\0\0", 2) + f11Parts + error);
    seed("skep_answers", "f11_pieces", std::string("\0\x44", 2) + f11 + f11Parts);

    // The fake trade centre's balance answer (three loads), under the session key it hands over at
    // 3005 with digests over the plain and the enciphered body, as the target's peer expects
    // (second byte: the family, 11 or 14, and pieces of 916 bytes).
    peers::SkepCodecKeys session;
    session.session.cipher = 2;
    session.session.key = "tc-session-key-1";
    session.session.digestPlain = true;
    session.session.digestCipher = true;
    peers::SkepPacket load;
    load.id = 9;
    load.cmd = 3000;
    load.crypt = 1;
    load.body = peers::TcU32(3) + peers::TcU32(50) + peers::TcU32(2);
    seed("skep_answers", "session_load_f11", std::string("\0\x3c", 2) + peers::EncodeSkepAnswer(peers::SkepFamily::F11, load, session));
    load.compress = 3;
    load.body = peers::TcU32(40) + peers::TcU32(50) + peers::TcU32(1);   // busy: refused
    seed("skep_answers", "session_load_refused_f14",
         std::string("\0\x3d", 2) + peers::EncodeSkepAnswer(peers::SkepFamily::F14, load, session));
    load.compress = 0;
    load.body = peers::TcU32(3) + peers::TcU32(50);   // a load short
    seed("skep_answers", "session_load_short_f11",
         std::string("\0\x3c", 2) + peers::EncodeSkepAnswer(peers::SkepFamily::F11, load, session));
    // The same answers plain, as a connection without a session key gets them.
    load.crypt = 0;
    load.body = peers::TcU32(3) + peers::TcU32(50) + peers::TcU32(2);
    seed("skep_answers", "load_f11", std::string("\0\x3c", 2) + peers::EncodeSkepAnswer(peers::SkepFamily::F11, load, session));
    load.body = peers::TcU32(40) + peers::TcU32(50) + peers::TcU32(1);
    seed("skep_answers", "load_refused_f11",
         std::string("\0\x3c", 2) + peers::EncodeSkepAnswer(peers::SkepFamily::F11, load, session));
    load.crypt = 1;
    // A digest that does not match: the last byte of the enciphered body's digest flipped.
    load.body = peers::TcU32(3) + peers::TcU32(50) + peers::TcU32(2);
    std::string tampered = peers::EncodeSkepAnswer(peers::SkepFamily::F11, load, session);
    tampered.back() = char(tampered.back() ^ 1);
    seed("skep_answers", "session_digest_wrong_f11", std::string("\0\x3c", 2) + tampered);
}


// ---- the file service's download answers -------------------------------------------------------

std::string Le(uint64_t v, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

void fileAnswers() {
    peers::FileService service;
    peers::JobHandlers handlers;
    service.Install(handlers);
    std::string data(2500, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + (i * 7 + i / 13) % 26);
    service.Put("f|data.bin", data);
    service.Put("f|one.bin", "tiny");
    // The call's record as the jobs write it: request number, the remote path at 2, and for the
    // numbered download the next block at 290 and the block count at 294.
    auto call = [](const char* name, const std::string& path, bool numbered, uint32_t next, uint32_t count) {
        std::string record(numbered ? 298 : 290, '\0');
        record.replace(0, 2, Le(numbered ? 3506 : 3502, 2));
        record.replace(2, path.size(), path);
        if (numbered) record.replace(290, 8, Le(next, 4) + Le(count, 4));
        return peers::NamedCall{name, "", record};
    };
    auto write = [&handlers](const std::string& name, char mode, const std::string& side, const peers::NamedCall& c) {
        peers::JobHandlers::Reply reply = handlers.Dispatch(c);
        std::string bytes = std::string(1, mode) + side;
        for (peers::CallFragment f; reply.more && reply.more(f);) reply.fragments.push_back(f);
        for (const peers::CallFragment& f : reply.fragments) bytes += Le(f.body.size(), 2) + f.body;
        seed("tfs_answers", name, bytes);
    };
    write("download", 0, "", call("QORDFS.DownLoad", "f|data.bin", false, 0, 0));
    write("download_small", 0, "", call("QORDFS.DownLoad", "f|one.bin", false, 0, 0));
    write("download_missing", 0, "", call("QORDFS.DownLoad", "f|none.bin", false, 0, 0));
    write("numbered", 1, "", call("QORDFS.DownLoadEX", "f|data.bin", true, 0, 0));
    TFSResumeRecord resume;
    const std::string digest = peers::FileService::Md5Hex(data);
    std::memcpy(resume.digest, digest.data(), std::min<size_t>(digest.size(), 32));
    resume.fileSize = data.size();
    resume.received = 2048;
    resume.blockCount = 3;
    resume.nextBlock = 2;
    resume.blockSize = 1024;
    unsigned char raw[TFSResumeRecord::kSize] = {};
    resume.Store(raw);
    write("numbered_resumed", 3, std::string(reinterpret_cast<const char*>(raw), sizeof raw),
          call("QORDFS.DownLoadEX", "f|data.bin", true, 2, 3));
    service.wrongDigest = true;
    write("numbered_wrong_digest", 1, "", call("QORDFS.DownLoadEX", "f|data.bin", true, 0, 0));

    // The chained upload of the target's local file (5000 bytes "u"), each call answered by the
    // service as the job writes it: the head's record, blocks of 2046 bytes, the end. With a
    // digest that is not the file's, the service refuses the end.
    const std::string file(5000, 'u');
    for (const bool goodDigest : {true, false}) {
        std::string head(337, '\0');
        head.replace(0, 2, Le(3503, 2));
        head[2] = 1;
        head.replace(3, 11, "fuzz|up.bin");
        head.replace(259, 32, peers::FileService::Md5Hex(goodDigest ? file : file + "u"));
        head.replace(291, 12, Le(file.size(), 8) + Le((file.size() + 2045) / 2046, 4));
        std::vector<std::string> answers{handlers.Dispatch({"QORDFS.UpLoadHead", "", head}).fragments.at(0).body};
        const std::string id = answers[0].substr(1, 8);
        for (uint32_t block = 0; block * 2046 < file.size(); ++block) {
            const std::string piece = file.substr(block * 2046, 2046);
            const std::string record = Le(3504, 2) + id + Le(block, 4) + Le(piece.size(), 4) + piece;
            answers.push_back(handlers.Dispatch({"QORDFS.UpLoadBody", "", record}).fragments.at(0).body);
        }
        answers.push_back(handlers.Dispatch({"QORDFS.UpLoadOver", "", id}).fragments.at(0).body);
        std::string bytes(1, '\x0c');
        for (const std::string& answer : answers) bytes += Le(answer.size(), 2) + answer;
        seed("tfs_answers", goodDigest ? "chain_upload" : "chain_upload_end_refused", bytes);
    }
}

// ---- the trade centre's answers to a login and the calls of a logged-in client -----------------

void tcAnswers() {
    std::mutex mutex;
    std::map<uint16_t, std::string> first;   // the first answer to each request (the login's)
    std::map<uint16_t, std::string> latest;  // the latest answer to each request
    fuzz_tc::TcLink link(0);
    link.server.answerTap = [&](const peers::SkepPacket& request, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        first.emplace(request.cmd, body);
        latest[request.cmd] = body;
    };
    if (!link.Connect() || !link.Login()) {
        std::fprintf(stderr, "fuzz_seeds: the TC login failed\n");
        return;
    }
    // Each call's own answer (the logout and the function call share a request number); the logout
    // last, as it ends the link.
    std::map<int, std::string> answers;
    for (int kind : {0, 1, 2, 3, 4, 5, 11, 12}) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            latest.clear();
        }
        fuzz_tc::call(link, kind);
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = latest.find(fuzz_tc::RequestOf(kind)); it != latest.end()) answers[kind] = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < 5; ++i)
            if (auto it = first.find(fuzz_tc::kLoginRequests[i]); it != first.end()) answers[6 + i] = it->second;
    }
    auto name = [](int kind) {
        return kind == 11 ? std::string("raw_call") : kind == 12 ? std::string("logout") : std::to_string(fuzz_tc::RequestOf(kind));
    };
    auto selector = [](int kind, fuzz_tc::AnswerForm form) { return std::string(1, char(int(form) << 4 | kind)); };
    for (const auto& [kind, answer] : answers) seed("tc_step_answers", name(kind), selector(kind, fuzz_tc::AnswerForm::Plain) + answer);
    // The server's error notice for every request but the logout, which reads no answer; an answer
    // under another request number, a connection closed instead of an answer, and an answer packed
    // with zlib, and one flagged so but not packed.
    for (int kind = 0; kind < fuzz_tc::kKinds; ++kind)
        if (kind != 12)
            seed("tc_step_answers", "error_" + name(kind),
                 selector(kind, fuzz_tc::AnswerForm::ServerError) + peers::SkepErrorBody14(-3001, "no such account"));
    const uint16_t other = 3019;
    seed("tc_step_answers", "other_request_3013",
         selector(1, fuzz_tc::AnswerForm::OtherRequest) + std::string{char(other & 0xFF), char(other >> 8)} + answers[1]);
    seed("tc_step_answers", "closed_raw_call", selector(11, fuzz_tc::AnswerForm::Closed));
    const std::string& page = answers[0];
    const std::string length{char(page.size() & 0xFF), char(page.size() >> 8)};
    seed("tc_step_answers", "zlib_3018", selector(0, fuzz_tc::AnswerForm::Packed) + "\x10" + length + peers::ZlibCompress(page));
    seed("tc_step_answers", "zlib_flag_unpacked_3018", selector(0, fuzz_tc::AnswerForm::Packed) + "\x10" + length + page);

    // A login that downloads its dictionaries answers 3014 too; the first piece is the seed.
    fuzz_tc::TcLink downloading(1);
    downloading.DownloadDictionaries();
    std::string piece;
    downloading.server.answerTap = [&](const peers::SkepPacket& request, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        if (request.cmd == 3014 && piece.empty()) piece = body;
    };
    if (!downloading.Connect() || !downloading.Login()) {
        std::fprintf(stderr, "fuzz_seeds: the downloading TC login failed\n");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!piece.empty()) seed("tc_step_answers", "3014", std::string(1, char(10)) + piece);
    }
    // A dictionary in one piece, which the login joins whole and installs; answered to each
    // dictionary the login asks for.
    fuzz_tc::TcLink whole(2);
    whole.DownloadDictionaries();
    whole.server.script.piece = 1u << 20;
    piece.clear();
    whole.server.answerTap = [&](const peers::SkepPacket& request, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        if (request.cmd == 3014 && piece.empty()) piece = body;
    };
    if (!whole.Connect() || !whole.Login()) {
        std::fprintf(stderr, "fuzz_seeds: the TC login with a whole dictionary failed\n");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!piece.empty()) seed("tc_step_answers", "3014_whole", std::string(1, char(10)) + piece);
}

// ---- the 5XH gateway's touch answers, one for each key type it may hand out -------------------

void xhAnswers() {
    for (int type = 0; type <= 4; ++type) {
        const peers::FiveXHServer gateway(type);
        seed("xh_answers", "touch_key_type_" + std::to_string(type), std::string(1, '\0') + gateway.TouchText());
        // The same touch where the cluster pins the gateway's key (the RSA gateway's is the one
        // pinned, so the others' keys are refused).
        seed("xh_answers", "touch_pinned_key_type_" + std::to_string(type), std::string(1, '\x10') + gateway.TouchText());
    }
    // What a server that is no gateway answers: a text without the gateway's head.
    seed("xh_answers", "touch_no_head", std::string(1, '\x08') + "HTTP/1.1 404 Not Found");
    seed("xh_answers", "call_no_head", std::string(1, '\x0a') + "0|ok");
    // A binary answer that names the request but whose head is no gateway's (first byte 1).
    const peers::FiveXHServer rsa(0);
    seed("xh_answers", "touch_not_gateway", std::string(1, '\x20') + rsa.TouchText());
    seed("xh_answers", "call_not_gateway", std::string(1, '\x22') + "0|ok");
    // A touch answer past the most a touch may be: its text, then zeros up to 5000 bytes.
    std::string longTouch = rsa.TouchText();
    longTouch.resize(5000, '\0');
    seed("xh_answers", "touch_over_limit", std::string(1, '\0') + longTouch);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    gRoot = argv[1];
    tradeAnswers();
    tradeLoginAnswers();
    screenQuoteAnswers();
    startFiles();
    level2Answers();
    upgradeAnswers();
    serviceAnswers();
    cloudAnswers();
    skepAnswers();
    fileAnswers();
    tcAnswers();
    xhAnswers();
    return 0;
}
