// The side panel's funds line, the bank transfer form's and the password change form's rules.
#include <gtest/gtest.h>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Form/BankTransferRules.h"
#include "Classes/Trade/Main/FundsLine.h"
#include "Classes/Trade/Main/PasswordChangeRules.h"

namespace {

// Value-initialises the answer, then sets the three flags by position: index 0 is RMB, 1 is USD, 2
// is HKD. The amounts keep their initial value, so tests that look at texts fill them in
// afterwards.
st_zjgfinfo withValues(bool rmb, bool usd, bool hkd) {
    st_zjgfinfo r{};
    r.bvalueflag = {rmb, usd, hkd};
    return r;
}

// Each row gives one set of flags and the currency expected from it for two accounts, so a change
// in the preference of one kind of account can't hide behind the other.
TEST(FundsLine, CurrencyOfTheFirstAnswer) {
    using namespace fundsline;
    // The first member is the broker, the second marks a Hong Kong account, the third a margin
    // account. Broker 0 has no expectation of its own in these tests.
    const Account hk{0, true, false}, other{0, false, false};
    struct Case {
        bool rmb, usd, hkd;
        int32_t hkChoice, otherChoice;
    };
    // A Hong Kong account prefers HKD, then USD, then RMB: with RMB and USD filled it takes USD.
    // The other account takes RMB whenever that has values. With no flag set each falls back to
    // its own default, HKD or RMB.
    const Case cases[] = {
        {true, true, true, kHKD, kRMB},   {true, true, false, kUSD, kRMB}, {true, false, false, kRMB, kRMB},
        {false, false, true, kHKD, kHKD}, {false, true, false, kUSD, kUSD}, {false, false, false, kHKD, kRMB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rmb << c.usd << c.hkd);
        EXPECT_EQ(firstAnswerCurrency(withValues(c.rmb, c.usd, c.hkd), hk), c.hkChoice);
        EXPECT_EQ(firstAnswerCurrency(withValues(c.rmb, c.usd, c.hkd), other), c.otherChoice);
    }
    // Before an answer has come the line starts in the same currency that an answer without values
    // would leave it in, so such an answer causes no jump.
    EXPECT_EQ(startCurrency(hk), kHKD);
    EXPECT_EQ(startCurrency(other), kRMB);
}

// The order of the cycle depends on the account: RMB, USD, HKD and back for an ordinary one, RMB,
// HKD, USD and back for a Hong Kong one. Both directions are walked in full before currencies are
// taken away.
TEST(FundsLine, CurrencyButtonSkipsCurrenciesWithoutValues) {
    using namespace fundsline;
    const Account hk{0, true, false}, other{0, false, false};
    const auto all = withValues(true, true, true);
    EXPECT_EQ(nextCurrency(all, other, kRMB), kUSD);
    EXPECT_EQ(nextCurrency(all, other, kUSD), kHKD);
    EXPECT_EQ(nextCurrency(all, other, kHKD), kRMB);
    EXPECT_EQ(nextCurrency(all, hk, kRMB), kHKD);
    EXPECT_EQ(nextCurrency(all, hk, kUSD), kRMB);
    EXPECT_EQ(nextCurrency(all, hk, kHKD), kUSD);
    // USD would come next after RMB but has no values, so the step goes on to HKD. The following
    // line does the same in the Hong Kong order, passing over USD to reach RMB.
    EXPECT_EQ(nextCurrency(withValues(false, false, true), other, kRMB), kHKD);
    EXPECT_EQ(nextCurrency(withValues(true, false, false), hk, kHKD), kRMB);
    // Only the shown currency has values: the button changes nothing.
    EXPECT_EQ(nextCurrency(withValues(false, false, true), other, kHKD), std::nullopt);
    EXPECT_EQ(nextCurrency(withValues(true, false, false), other, kRMB), std::nullopt);
}

// Checks which figures appear, in what order and with how many decimals. The expected strings are
// compared whole, so spacing counts as well.
TEST(FundsLine, TextsByBrokerAndAccount) {
    using namespace fundsline;
    st_zjgfinfo r = withValues(true, true, true);
    // All three currencies get the same amounts, so a difference between two texts can come only
    // from the currency's format, the account or the style. USD prints three decimals (1234.500)
    // where RMB and HKD print two (1234.50).
    for (size_t i = 0; i < 3; ++i) {
        r.ye[i] = 1234.5;
        r.keyong[i] = 1000;
        r.kqzj[i] = 900.4;
        r.zsz[i] = 50;
        r.zzc[i] = 2234.5;
        r.fdyk[i] = -3.25;
    }
    // Only the HKD slot is filled. The long Hong Kong line of broker 16 must therefore show 0.00
    // for USD and 1,234,567.50 for HKD, which shows that it reads the slot of the currency asked
    // for.
    r.csjy[2] = 1234567.5;
    EXPECT_EQ(text(r, {0, false, false}, kRMB, Style::SideAnswer).text,
              "余额 1234.50 可用 1000.00 可取 900.40 参考市值 50.00 资产 2234.50 盈亏 -3.25");
    EXPECT_EQ(text(r, {0, false, false}, kUSD, Style::SideAnswer).text,
              "余额 1234.500 可用 1000.000 可取 900.400 参考市值 50.000 资产 2234.500 盈亏 -3.250");
    // Broker 64 leaves out the balance in the answer style. The switch style on the next line also
    // drops the profit at its end, so the style matters even when account and currency are the
    // same.
    EXPECT_EQ(text(r, {64, false, false}, kRMB, Style::SideAnswer).text, "可用 1000.00 可取 900.40 参考市值 50.00 资产 2234.50 盈亏 -3.25");
    EXPECT_EQ(text(r, {64, false, false}, kRMB, Style::SideSwitch).text, "可用 1000.00 可取 900.40 参考市值 50.00 资产 2234.50");
    const Line b104 = text(r, {104, false, false}, kHKD, Style::SideAnswer);
    EXPECT_EQ(b104.text, "余额 1234.50 可用 1000.00 资产 2234.50");
    EXPECT_EQ(b104.colour, Colour::Black);
    // The currency button has no row of broker 104's own.
    EXPECT_EQ(text(r, {104, false, false}, kHKD, Style::SideSwitch).colour, Colour::Profit);
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    // The prefix runs on to 可取, which the answer style of broker 104 leaves out.
    EXPECT_EQ(text(r, {104, false, false}, kHKD, Style::SideSwitch).text.rfind("余额 1234.50 可用 1000.00 可取", 0), 0u);
    EXPECT_EQ(text(r, {16, false, true}, kRMB, Style::SideAnswer).text, "余额 1234.50 可用 1000.00 参考市值 50.00 资产 2234.50 盈亏 -3.25");
    // The long line groups thousands and keeps two decimals even for USD: 1000 becomes 1,000.00
    // here, not 1000.000 as in the short line.
    const Line hk16 = text(r, {16, true, false}, kUSD, Style::SideAnswer);
    EXPECT_EQ(hk16.colour, Colour::MarketValue);
    EXPECT_EQ(hk16.text.rfind("承上结余 0.00 可用资金 0.00 总购买力 1,000.00 ", 0), 0u) << hk16.text;
    EXPECT_NE(hk16.text.find(" 借货价值 0.00 孖展上限额度 0.00"), std::string::npos) << hk16.text;
    EXPECT_NE(text(r, {16, true, false}, kHKD, Style::SideAnswer).text.find("承上结余 1,234,567.50"), std::string::npos);
}

// The trade screen's own tables: the securities answer (margin rows first), the fund and product
// answers (their own market value, assets and profit) and the currency button.
TEST(FundsLine, TradeScreenTextsByBrokerAccountAndRecord) {
    using namespace fundsline;
    // Every field gets a different number, and the three records differ by a factor of ten or more
    // in size: market value is 4 for securities, 40 for funds and 400 for products. A figure taken
    // from the wrong field or record shows up in the text.
    st_zjgfinfo r = withValues(true, true, true);
    for (size_t i = 0; i < 3; ++i) {
        r.ye[i] = 1;
        r.keyong[i] = 2;
        r.kqzj[i] = 3;
        r.zsz[i] = 4;
        r.zzc[i] = 5;
        r.fdyk[i] = -6;
        r.jjzsz[i] = 40;
        r.jjzzc[i] = 50;
        r.jjfdyk[i] = 60;
        r.lczsz[i] = 400;
        r.lczzc[i] = 500;
        r.lcfdyk[i] = -600;
    }
    // The expected figure is the number that goes with the colour. For Colour::Profit it is the
    // profit of the chosen record: -6, 60 or -600.
    struct Case {
        Account account;
        Style style;
        Record whose;
        int32_t bz;
        const char* text;
        Colour colour;
        double figure;
    };
    // The figure doesn't depend on what is printed: the margin rows of ScreenAnswer show no 盈亏,
    // yet their figure is still -6. Broker 64 has its balance left out by ScreenAnswer but shown
    // by ScreenSwitch, so rows can't be carried over from one style to another.
    const Case cases[] = {
        {{16, false, true}, Style::ScreenAnswer, Record::Stock, kRMB, "余额 1.00 可用 2.00 参考市值 4.00 资产 5.00", Colour::Profit, -6},
        {{5, false, true}, Style::ScreenAnswer, Record::Stock, kUSD, "余额 1.000 可用 2.000 可取 3.000 参考市值 4.000 资产 5.000", Colour::Profit, -6},
        {{64, false, false}, Style::ScreenAnswer, Record::Stock, kRMB, "可用 2.00 可取 3.00 参考市值 4.00 资产 5.00 盈亏 -6.00", Colour::Profit, -6},
        {{104, false, false}, Style::ScreenAnswer, Record::Stock, kHKD, "余额 1.00 可用 2.00 资产 5.00", Colour::Black, -6},
        {{5, false, false}, Style::ScreenAnswer, Record::Stock, kRMB, "余额 1.00 可用 2.00 可取 3.00 参考市值 4.00 资产 5.00 盈亏 -6.00", Colour::Profit, -6},
        {{16, false, true}, Style::ScreenHoldings, Record::Fund, kRMB, "余额 1.00 可用 2.00 参考市值 40.00 资产 50.00 盈亏 60.00", Colour::Profit, 60},
        {{5, false, false}, Style::ScreenHoldings, Record::Product, kUSD, "余额 1.000 可用 2.000 可取 3.000 参考市值 400.000 资产 500.000 盈亏 -600.000", Colour::Profit, -600},
        // Margin rows of the securities answer do not reach the fund record.
        {{5, false, true}, Style::ScreenHoldings, Record::Fund, kRMB, "余额 1.00 可用 2.00 可取 3.00 参考市值 40.00 资产 50.00 盈亏 60.00", Colour::Profit, 60},
        {{64, false, false}, Style::ScreenSwitch, Record::Stock, kRMB, "余额 1.00 可用 2.00 可取 3.00 参考市值 4.00 资产 5.00", Colour::Profit, -6},
        {{16, false, true}, Style::ScreenSwitch, Record::Stock, kRMB, "余额 1.00 可用 2.00 参考市值 4.00 资产 5.00 盈亏 -6.00", Colour::Profit, -6},
        {{104, false, false}, Style::ScreenSwitch, Record::Stock, kRMB, "余额 1.00 可用 2.00 可取 3.00 参考市值 4.00 资产 5.00 盈亏 -6.00", Colour::Profit, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line = text(r, c.account, c.bz, c.style, c.whose);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.colour, c.colour);
        // A black line isn't coloured by a number, so its figure is not compared. The value in
        // broker 104's black row has no effect on the result.
        if (c.colour != Colour::Black) {
            EXPECT_EQ(line.figure, c.figure);
        }
    }
    // Hong Kong accounts of broker 16 get the long line on every table, coloured by market value.
    for (Style style : {Style::ScreenAnswer, Style::ScreenHoldings, Style::ScreenSwitch}) {
        // The fund record is passed on purpose. The figure must still be 4, the market value of
        // the securities, and not the fund's 40, because the long line doesn't follow the record.
        const Line hk = text(r, {16, true, false}, kHKD, style, Record::Fund);
        EXPECT_EQ(hk.text.rfind("承上结余 0.00 可用资金 0.00 总购买力 2.00 ", 0), 0u) << hk.text;
        EXPECT_EQ(hk.colour, Colour::MarketValue);
        EXPECT_EQ(hk.figure, 4);
    }
}

// Widths here are bytes: a page of 10 holds ten characters.
TEST(FundsLine, PagesHoldWholeFiguresOnly) {
    // The width function is passed in, so paging can be tested without fonts. The texts are ASCII,
    // so a width equals an offset in the string and the expected padding can be counted by hand.
    auto bytes = [](std::string_view t) { return static_cast<double>(t.size()); };
    // Spaces are added before a name so that its pair starts on a page edge. With a page of 6, "b
    // 22" starts at 6, "c 333" at 12 and "d 4" at 18, where the single space already there is
    // enough. After a pair wider than the page no padding is added: "b 2" follows at 16.
    const struct {
        const char* line;
        double page;
        const char* paged;
    } cases[] = {
        {"a 1 b 22", 20, "a 1 b 22"},                  // fits: unchanged
        {"a 1 b 22 c 333", 10, "a 1 b 22  c 333"},     // "c 333" starts the second page
        {"a 1 b 22 c 333 d 4", 6, "a 1   b 22  c 333 d 4"},
        {"name 1234567890 b 2", 6, "name 1234567890 b 2"},   // wider than a page: a page of its own
        {"a 1 b", 4, "a 1 b"},
        {"a 1 b 22 c 333", 10.5, "a 1 b 22   c 333"},   // "c" at 11, past the edge, not at 10
    };
    for (const auto& c : cases) EXPECT_EQ(fundsline::paged(c.line, c.page, bytes), c.paged) << c.line;
}

// Compares the full list of rows, order included, because the form is built from top to bottom in
// that order.
TEST(BankTransfer, RowsByOperationAndPasswordRule) {
    using namespace banktransfer;
    using R = banktransfer::Row;
    struct Case {
        Form form;
        std::vector<R> rows;
    };
    // Reading the initialisers by their effect: a bank is present, direction row, operation,
    // password rows, currency row, maximum row, buttons. Without a bank the later flags are
    // ignored although they are all set. The balance form leaves out the direction and the maximum
    // even when their flags are true.
    const Case cases[] = {
        // No bank at all: the direction and the bank row only.
        {{false, true, kIn, {true, true}, true, true, true}, {R::Direction, R::Bank}},
        {{true, true, kIn, passwordRows(1), false, false, true}, {R::Direction, R::Bank, R::FundsPassword, R::AmountIn, R::Buttons}},
        {{true, true, kOut, passwordRows(2), false, true, true},
         {R::Direction, R::Bank, R::BankPassword, R::MaxTransferable, R::AmountOut, R::Buttons}},
        {{true, false, kOut, passwordRows(0), true, false, false}, {R::Bank, R::Currency, R::AmountOut}},
        // The balance form with rule 3: both passwords, then the balance and the buttons.
        {{true, true, kBalance, passwordRows(3), false, true, true},
         {R::Bank, R::BankPassword, R::FundsPassword, R::Balance, R::Buttons}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(c.form), c.rows);

    // Three different numbers in the three fields make it visible if ruleOf reads the field of
    // another operation.
    Yhxxmx bank;
    bank.nzrmmflag = 1;
    bank.nzcmmflag = 2;
    bank.nyemmflag = 3;
    EXPECT_EQ(ruleOf(bank, kIn), 1);
    EXPECT_EQ(ruleOf(bank, kOut), 2);
    EXPECT_EQ(ruleOf(bank, kBalance), 3);
    // Rule 1 asks for the funds password, 2 for the bank's, 3 for both and 0 for none, as the rows
    // above show. A 7 also asks for both.
    EXPECT_TRUE(passwordRows(7).bank && passwordRows(7).funds);
    // The space at the end belongs to the caption.
    EXPECT_EQ(std::string(caption(R::AmountOut)), "转出金额 ");
}

// An amount is held as a whole number of thousandths, so nothing is rounded on the way from the
// typed text.
TEST(BankTransfer, AmountsAreExactAndAboveZero) {
    using banktransfer::amount;
    // Refused are empty text, zero in several spellings, signs, letters, exponents and separators.
    // 1.2345 would be 1234.5 thousandths, which is no whole number, and a whole part of 16 digits
    // is too long.
    for (const char* refused : {"", "0", "0.00", "0.", ".", "abc", "12a", "-5", "1.2345", "1e5", "1,000",
                                "1234567890123456"})
        EXPECT_FALSE(amount(refused)) << refused;
    // One hundredth is 10 thousandths, so this also pins the scale of the value that is sent.
    EXPECT_EQ(amount("0.01")->value, 10);
    EXPECT_EQ(amount("100")->value, 100000);
    // Large amounts keep every digit (a 32-bit float would send 123456792.000).
    EXPECT_EQ(amount("123456789.12")->value, 123456789120);
}

// The first argument chooses between securities and futures wording, the operation chooses the
// direction and the caption of the amount. The amount stays as typed: 100.5 is not padded to
// 100.50.
TEST(BankTransfer, ConfirmationAndAnswerTexts) {
    using namespace banktransfer;
    // Each confirmation ends with this run of carriage returns, kept apart so that the expected
    // texts stay readable.
    const std::string tail = "\r\r\r\r\r\r\r\r\r\r\r\r";
    EXPECT_EQ(confirmation(false, kIn, "工商银行", "100.5", "元"),
              "请确认以下信息:\r\r操作类别: 银行转证券(转入)\r银        行: 工商银行\r转入金额: 100.5元" + tail);
    EXPECT_EQ(confirmation(false, kOut, "工商银行", "7", "港元"),
              "请确认以下信息:\r\r操作类别: 证券转银行(转出)\r银        行: 工商银行\r转出金额: 7港元" + tail);
    EXPECT_EQ(confirmation(true, kIn, "B", "1", "元"), "请确认以下信息:\r\r操作类别: 银行转期货(转入)\r银        行: B\r转入金额: 1元" + tail);
    EXPECT_EQ(confirmation(true, kOut, "B", "1", "美元"),
              "请确认以下信息:\r\r操作类别: 期货转银行(转出)\r银        行: B\r转出金额: 1美元" + tail);

    // Broker 28 has its own sentence around the serial number. At broker 5 an empty serial number
    // makes the text fall back to the message of the answer.
    EXPECT_EQ(acceptedText(28, "A1", "ok"), "银行流水号A1,请在转账查询中查看转账结果");
    EXPECT_EQ(acceptedText(5, "A1", "ok"), "转账请求已提交,请在转账查询中查看转账结果!流水号:A1");
    EXPECT_EQ(acceptedText(5, "", "已受理"), "已受理");
    // The same reason gets a different opening: broker 40 and futures accounts say that the
    // request failed, while securities at broker 5 say that it was submitted.
    EXPECT_EQ(refusedText(40, false, "余额不足"), "转账请求失败,证券系统返回的原因:\r余额不足");
    EXPECT_EQ(refusedText(5, true, "余额不足"), "转账请求失败,期货系统返回的原因:\r余额不足");
    EXPECT_EQ(refusedText(5, false, "余额不足"), "转账请求已提交,证券系统返回的原因:\r余额不足");
}

// Owns the six typed texts and the login password in force. The order of f must match the Field
// values: old, new and repeated login password, then the same three for trading.
struct Passwords {
    sys::SecretString f[6];
    sys::SecretString current{"abc12345"};
    // The result holds pointers into this object, so the object must outlive it and must not be
    // moved in between. That is why the tests call input() on a named object or a table element at
    // the moment of the check.
    xgmm::Input input() {
        xgmm::Input in;
        for (size_t i = 0; i < 6; ++i) in.fields[i] = &f[i];
        in.currentLogin = &current;
        return in;
    }
};

// The trade texts default to empty, which is what the login-only tests need. No pointer is taken
// before the return, so handing the object back by value is harmless.
Passwords typed(const char* oldLogin, const char* newLogin, const char* loginAgain, const char* oldTrade = "",
                const char* newTrade = "", const char* tradeAgain = "") {
    Passwords p;
    const char* t[] = {oldLogin, newLogin, loginAgain, oldTrade, newTrade, tradeAgain};
    for (size_t i = 0; i < 6; ++i) p.f[i].assign(t[i]);
    return p;
}

TEST(PasswordChange, LoginOnlyChecksInOrder) {
    using namespace xgmm;
    struct Case {
        Passwords p;
        const char* message;
        Field focus, emptied;
    };
    // Each row passes the checks of the rows above and fails the next one, and often carries a
    // later mistake too. "x" is a wrong old password and "zz" a wrong repetition, yet the length
    // is reported first. The two length rows have 7 and 17 characters, just outside 8 to 16. Only
    // the wrong old password empties a field.
    Case cases[] = {
        {typed("", "", ""), "请输入旧登录密码", OldLogin, NoField},
        {typed("x", "", ""), "请输入新登录密码", NewLogin, NoField},
        {typed("x", "a1", ""), "请确认新登录密码", LoginAgain, NoField},
        {typed("x", "a1b2c3d", "zz"), "新登录密码最少8位,最多16位", NewLogin, NoField},
        {typed("x", "a1b2c3d4e5f6g7h8i", "zz"), "新登录密码最少8位,最多16位", NewLogin, NoField},
        {typed("x", "12345678", "zz"), "新登录密码必须同时包含数字和字母!", NewLogin, NoField},
        {typed("x", "abcdefgh", "zz"), "新登录密码必须同时包含数字和字母!", NewLogin, NoField},
        {typed("wrong", "q1w2e3r4", "zz"), "旧登录密码不正确,请重新输入!", OldLogin, OldLogin},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r5"), "两次输入的新登录密码不一致,请重新输入!", LoginAgain, NoField},
    };
    // The elements are taken by non-const reference because input() is not const and points into
    // the element itself.
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = checkLoginOnly(c.p.input());
        EXPECT_EQ(o.kind, Outcome::Refuse);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.focus, c.focus);
        EXPECT_EQ(o.emptied, c.emptied);
    }
    // This password meets the length and the mix and is repeated correctly, so no refusal applies.
    // Weakness leads to a question with tag 11, not to a refusal, and the old password must be
    // right before it is asked.
    Passwords weak = typed("abc12345", "aaa12345", "aaa12345");
    EXPECT_EQ(checkLoginOnly(weak.input()).kind, Outcome::ConfirmWeak);
    EXPECT_EQ(checkLoginOnly(weak.input()).alertTag, 11);
    Passwords rising = typed("abc12345", "abc98765", "abc98765");
    EXPECT_EQ(checkLoginOnly(rising.input()).alertTag, 11);
    Passwords good = typed("abc12345", "q1w2e3r4", "q1w2e3r4");
    EXPECT_EQ(checkLoginOnly(good.input()).kind, Outcome::Send);
}

// The login fields are filled correctly in all rows but one, so the trade password's checks are
// what decides.
TEST(PasswordChange, CombinedChecksInOrder) {
    using namespace xgmm;
    struct Case {
        Passwords p;
        const char* message;
        Field focus, emptied;
    };
    // The old trade password is only checked for being empty: "1" gets through here and in the
    // accepted case at the end. In the row with "nope" the repetition is wrong as well, but the
    // old login password is reported first.
    Case cases[] = {
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "", "", ""), "请输入旧交易密码", OldTrade, NoField},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "", ""), "请输入新交易密码", NewTrade, NoField},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "2", ""), "请确认新交易密码", TradeAgain, NoField},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "2", "3"), "新交易密码最少8位,最多16位", NewTrade, NoField},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "87654321", "3"), "新交易密码必须同时包含数字和字母!", NewTrade, NoField},
        // A wrong old login password empties the old trade password field.
        {typed("nope", "q1w2e3r4", "q1w2e3r4", "1", "z9x8c7v6", "3"), "旧登录密码不正确,请重新输入!", OldLogin, OldTrade},
        {typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "z9x8c7v6", "z9x8c7v7"), "两次输入的新交易密码不一致,请重新输入!", TradeAgain,
         NoField},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = checkCombined(c.p.input());
        EXPECT_EQ(o.kind, Outcome::Refuse);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.focus, c.focus);
        EXPECT_EQ(o.emptied, c.emptied);
    }
    // Both new passwords are weak. The login question comes first with tag 12, and tradeWeak then
    // gives the second question, tag 13, for the same input. When only the trade password is weak,
    // tag 13 comes at once.
    Passwords loginWeak = typed("abc12345", "aaa12345", "aaa12345", "1", "zyx12345", "zyx12345");
    EXPECT_EQ(checkCombined(loginWeak.input()).alertTag, 12);
    Passwords tradeWeakOnly = typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "zyx12345", "zyx12345");
    EXPECT_EQ(checkCombined(tradeWeakOnly.input()).alertTag, 13);
    EXPECT_EQ(tradeWeak(loginWeak.input()).alertTag, 13);
    Passwords good = typed("abc12345", "q1w2e3r4", "q1w2e3r4", "1", "z9x8c7v6", "z9x8c7v6");
    EXPECT_EQ(checkCombined(good.input()).kind, Outcome::Send);
}

}  // namespace
