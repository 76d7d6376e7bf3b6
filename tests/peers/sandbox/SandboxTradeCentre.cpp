#include "tests/peers/sandbox/SandboxTradeCentre.h"

#include <cinttypes>
#include <cstdio>
#include <span>

#include "clib/CodePage.h"
#include "crypto/TPKI.h"
#include "tests/tcapi/TcLoginFixture.h"

namespace qor::peers {
namespace {

constexpr int kKeyType = 0;   // RSA
constexpr int kKeyIndex = 2;  // 1024 bits, the size of the core servers' key
constexpr int kSignHash = 7;  // SHA-512, the hash the client's certificates check with
constexpr uint16_t kLoginStruct = 100;
constexpr int kRefusalCode = -2001;

std::string Gbk(const char* utf8) {
    std::string text;
    return clibConvertCodePage(65001, 936, utf8, text) ? text : std::string("refused");
}

// An IX answer block: return code, length of the record with its terminating zero, the record.
std::string Record(int32_t code, const std::string& ix) {
    return ::peers::TcU32(static_cast<uint32_t>(code)) + ::peers::TcU32(static_cast<uint32_t>(ix.size() + 1)) + ix +
           '\0';
}

std::string Refusal() {
    return std::to_string(kRefusalCode) + "|" + Gbk(::peers::SandboxAccounts::kRefusalText) + "|0|||\r\n";
}

// A value of the record a request carried; "" when it is missing or unreadable.
std::string Field(const std::string& dictionary, const std::string& record, uint16_t structId, uint16_t field,
                  bool secure = false) {
    const std::string value = tc_test::RequestField(dictionary, record, structId, field, secure);
    return value.starts_with('<') ? std::string() : value;
}

}  // namespace

const std::string& SandboxTradeCentre::EntryDictionary() {
    static const std::string dictionary = tc_test::EntryDictionary();
    return dictionary;
}

const std::string& SandboxTradeCentre::FunctionDictionary() {
    static const std::string dictionary = tc_test::FunctionDictionary();
    return dictionary;
}

SandboxTradeCentre::SandboxTradeCentre(std::shared_ptr<::peers::TradeAccountDesk> desk,
                                       const ::peers::InetServer::KeyPair& keys)
    : m_desk(std::move(desk)), m_server(::peers::SkepCodecKeys{}.blowfish) {
    const auto size = static_cast<size_t>(TPKI::GetKeySize(kKeyType, kKeyIndex, true));
    const std::string publicKey = keys.publicKey.substr(0, size);
    std::string privateKey = keys.privateKey;
    privateKey.resize(TPKI::kPrivateKeyRoom, '\0');
    std::string signature(1024, '\0');
    const int n = TPKI::SignDigest(
        publicKey.data(), publicKey.size(), reinterpret_cast<uint8_t*>(signature.data()), signature.size(), kKeyType,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(privateKey.data()), privateKey.size()), kSignHash,
        true);
    signature.resize(n > 0 ? static_cast<size_t>(n) : 0);
    {
        std::lock_guard lock(m_server.infoMutex);
        m_server.info.name = "QOR";
        m_server.info.items[6] = publicKey;
        m_server.info.items[29] = signature;
        tc_test::ScriptLogin(m_server.script);
        m_server.script.loginRecord.clear();
    }
    // The loader's figures: load 1 of a capacity of 1000, not busy.
    m_server.On(3000, [](::peers::TcServer::Conn& conn, const ::peers::SkepPacket& request) {
        conn.Answer(request, ::peers::TcU32(1) + ::peers::TcU32(1000) + ::peers::TcU32(0));
    });
    auto login = [this](::peers::TcServer::Conn& conn, const ::peers::SkepPacket& request) {
        conn.Answer(request, LoginAnswer(request));
    };
    m_server.On(3017, login);
    m_server.On(3006, login);
    // Function calls: the function number is in the head extension, at option bytes 2 and 3.
    auto call = [this](::peers::TcServer::Conn& conn, const ::peers::SkepPacket& request) {
        const int function = request.option.size() < 4 ? -1
                                                         : static_cast<uint8_t>(request.option[2]) |
                                                               (static_cast<uint8_t>(request.option[3]) << 8);
        if (function != kFundsFunction) {
            // The login's account queries answer as scripted; other functions an empty success.
            std::string page = "0|ok|0|||\r\n";
            {
                std::lock_guard lock(m_server.infoMutex);
                if (auto it = m_server.script.pages.find(function); it != m_server.script.pages.end() && !it->second.empty())
                    page = it->second.front();
            }
            return conn.Answer(request, Record(0, page));
        }
        const std::string record = tc_test::RequestRecord(request, 32);
        if (auto funds = FundsRecord(Field(FunctionDictionary(), record, kFundsFunction, 120)))
            return conn.Answer(request, Record(0, *funds));
        conn.Error(request, kRefusalCode, Gbk(::peers::SandboxAccounts::kRefusalText));
    };
    m_server.On(3018, call);
    m_server.On(4000, call);
}

std::string SandboxTradeCentre::LoginAnswer(const ::peers::SkepPacket& request) const {
    const std::string record = tc_test::RequestRecord(request, 32);
    const std::string account = Field(EntryDictionary(), record, kLoginStruct, 120);
    const std::string password = Field(EntryDictionary(), record, kLoginStruct, 134, true);
    const std::optional<std::string> expected = m_desk->logins()->Password(account);
    const uint32_t startup = 1700000000;
    // A refusal is an answer the centre handled: its code and text travel in the record, where the
    // client hands them to the caller. A negative code in the head means the centre could not
    // handle the request at all, which the client reports with its own text and no reason.
    if (!expected || *expected != password)
        return ::peers::TcU32(0) + ::peers::TcU32(startup) + Record(0, Refusal());
    const std::string fund = m_desk->logins()->FundAccount(account).value_or(account);
    return ::peers::TcU32(0) + ::peers::TcU32(startup) +
           Record(0, "0|welcome|1|||\r\n31|" + fund + "|" + fund + "|0|sandbox|RT" + fund + "|\r\n");
}

std::optional<std::string> SandboxTradeCentre::FundsRecord(const std::string& fundAccount) const {
    const std::optional<std::string> fund = m_desk->logins()->FundAccount(fundAccount);
    if (!fund) return std::nullopt;
    const int64_t available = m_desk->Snapshot(*fund).ledger.availableThousandths();
    char money[32];
    std::snprintf(money, sizeof money, "%" PRId64 ".%02" PRId64, available / 1000, available % 1000 / 10);
    return "0|ok|1|||\r\n" + *fund + "|" + money + "|\r\n";
}

}  // namespace qor::peers
