// The web site search and the model's HTTPS provider against HTTP site-information servers on
// loopback: the load answer, the choice of the least loaded server and its reuse for 600 seconds,
// and the provider's failures.
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "tcapi/TcSiteFinder.h"
#include "tcapi/TcSslConnect.h"
#include "tcapi/TcWebSiteFinder.h"
#include "tests/peers/http/LoopbackHttpServer.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using qor::peers::LoopbackHttpServer;

TEST(TcWebSiteFinder, LoadAnswers) {
    struct Case {
        const char* answer;
        int32_t max, cur;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n[{\"max\":\"1\",\"now\":\"1\"}]", 2, 1},
        {"[{\"max\":\"400\",\"now\":\"100\"}]", 400, 100},  // no header: the whole answer is the body
        {"HTTP/1.1 200 OK\r\n\r\n", 100, 0},              // an empty body is an idle server
        {"HTTP/1.1 500 Oops\r\n\r\n<html>broken</html>", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FINDINFO info;
        info.nBackDelay = 7;
        EXPECT_TRUE(CTWebSiteFinder::ParseLoadAnswer(c.answer, static_cast<int>(std::strlen(c.answer)), &info));
        EXPECT_EQ(info.nMax, c.max);
        EXPECT_EQ(info.nCur, c.cur);
        EXPECT_EQ(info.nBackDelay, 0);
        EXPECT_STREQ(info.szStatus, "处理成功!");
    }
    // "max" 1, "now" 1 is a load of 50: the score of a site finder's load of 50.
    CTWebSiteFinder finder;
    SITEINFO site;
    FINDINFO info;
    info.nDelay = 30;
    info.nMax = 2;
    info.nCur = 1;
    EXPECT_EQ(finder.Metric(site, info), CTcSiteFinder::ScoreByDelay(0, 30, 0, 1, 2));
}

class TcHttpsProviderTest : public tc_test::TcModelTest {
protected:
    // Group 3: server 1 on a, server 2 on b, with these loads of 100.
    void Group(int loadA, int loadB) {
        for (auto* s : {&a, &b}) {
            const int load = s == &a ? loadA : loadB;
            s->route(CTWebSiteFinder::kSiteInfoPath,
                     LoopbackHttpServer::Response{200, {}, "[{\"max\":\"100\",\"now\":\"" + std::to_string(load) + "\"}]"});
            s->route("/trade", [s](const LoopbackHttpServer::Request& r) {
                return LoopbackHttpServer::Response{200, {}, "served by " + std::to_string(s->port()) + ": " + r.body};
            });
        }
        TCHOSTGROUP group;
        group.servers.resize(2);
        for (int i = 0; i < 2; ++i) {
            TCHOSTSERVER& h = group.servers[static_cast<size_t>(i)];
            h.nServerId = i + 1;
            std::snprintf(h.szHost, sizeof(h.szHost), "%s", "127.0.0.1");
            h.wPort = (i == 0 ? a : b).port();
        }
        model->SetHostGroup(3, group);
        ASSERT_TRUE(model->SetSSLConnect(nullptr, 3, nullptr, nullptr));
    }
    std::string Post(const char* body, char* error = nullptr, int size = 0, int room = 256) {
        TCSSLREQUEST request;
        request.method = "POST";
        request.path = "/trade";
        request.body = body;
        std::string buffer(static_cast<size_t>(room), '\0');
        TCSSLANSWER answer;
        answer.buffer = buffer.data();
        answer.size = room;
        char own[256] = {};
        if (!model->SSLRequest(nullptr, &request, 10, &answer, error ? error : own, error ? size : sizeof(own)))
            return std::string("<failed> ") + (error ? error : own);
        return std::to_string(answer.status) + " " + std::string(answer.buffer, static_cast<size_t>(answer.length));
    }
    size_t SiteQueries(LoopbackHttpServer& s) {
        size_t n = 0;
        for (const auto& r : s.requests()) n += r.target == CTWebSiteFinder::kSiteInfoPath;
        return n;
    }
    LoopbackHttpServer a, b;
};

TEST_F(TcHttpsProviderTest, ChoosesTheLeastLoadedServerAndKeepsItForTenMinutes) {
    MakeModel(false);
    Group(80, 10);
    const std::string port = std::to_string(b.port());
    EXPECT_EQ(Post("one"), "200 served by " + port + ": one");
    EXPECT_EQ(SiteQueries(a), 1u);
    TCHOSTGROUP group;
    ASSERT_TRUE(model->GetHostGroup(3, &group, nullptr));
    EXPECT_EQ(group.nChosenServerId, 2);

    // A choice 599 s old is used as it is; at 601 s the servers are asked again.
    for (int age : {599, 601}) {
        SCOPED_TRACE(age);
        model->CloseSSLConnect(nullptr);
        ASSERT_TRUE(model->MarkChosenHost(3, 2, std::time(nullptr) - age));
        EXPECT_EQ(Post("two"), "200 served by " + port + ": two");
        EXPECT_EQ(SiteQueries(a), age == 599 ? 1u : 2u);
    }
}

TEST_F(TcHttpsProviderTest, Failures) {
    MakeModel(false);
    Group(10, 20);
    // An answer that does not fit the caller's buffer.
    EXPECT_EQ(Post("x", nullptr, 0, 8), "<failed> Bad response pointer or size");
    // A group that is not there; the error text (GBK, as every text of the core) cut to the buffer.
    ASSERT_TRUE(model->SetSSLConnect(nullptr, 9, nullptr, nullptr));
    char error[10] = {};
    EXPECT_EQ(taapi_test::FromGbk(Post("x", error, sizeof(error)).c_str()), "<failed> 连接失败!");
    ASSERT_TRUE(model->SetSSLConnect(nullptr, 9, nullptr, nullptr));
    EXPECT_EQ(taapi_test::FromGbk(Post("x").c_str()), "<failed> 连接失败!\r\n错误原因:通讯故障或服务已关闭。");

}

}  // namespace
