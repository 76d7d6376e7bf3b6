#pragma once
// The operations and reports of the futures trader interface as lists, so that the interface,
// its fake and the adapter's tables are written once from one place.

#include "ctp/stub/TraderRecords.h"

// X(Operation, request record, answer record): the 31 request operations, in the dispatcher's
// order. Each becomes a request call Req<Operation> and an answer callback OnRsp<Operation>.
#define CTP_REQUEST_OPERATIONS(X)                                                  \
    X(Authenticate, AuthenticateRecord, AuthenticateAnswerRecord)                  \
    X(UserPasswordUpdate, UserPasswordUpdateRecord, UserPasswordUpdateRecord)      \
    X(TradingAccountPasswordUpdate, TradingAccountPasswordUpdateRecord,            \
      TradingAccountPasswordUpdateRecord)                                          \
    X(OrderInsert, OrderInsertRecord, OrderInsertRecord)                           \
    X(ParkedOrderInsert, ParkedOrderInsertRecord, ParkedOrderInsertRecord)         \
    X(ParkedOrderAction, ParkedOrderActionRecord, ParkedOrderActionRecord)         \
    X(OrderAction, OrderActionRecord, OrderActionRecord)                           \
    X(QueryMaxOrderVolume, QueryMaxOrderVolumeRecord, QueryMaxOrderVolumeRecord)   \
    X(SettlementInfoConfirm, SettlementInfoConfirmRecord, SettlementInfoConfirmRecord) \
    X(RemoveParkedOrder, RemoveParkedOrderRecord, RemoveParkedOrderRecord)         \
    X(RemoveParkedOrderAction, RemoveParkedOrderActionRecord, RemoveParkedOrderActionRecord) \
    X(ExecOrderInsert, ExecOrderInsertRecord, ExecOrderInsertRecord)               \
    X(ExecOrderAction, ExecOrderActionRecord, ExecOrderActionRecord)               \
    X(ForQuoteInsert, ForQuoteInsertRecord, ForQuoteInsertRecord)                  \
    X(QuoteInsert, QuoteInsertRecord, QuoteInsertRecord)                           \
    X(QuoteAction, QuoteActionRecord, QuoteActionRecord)                           \
    X(CombActionInsert, CombActionInsertRecord, CombActionInsertRecord)            \
    X(QryOrder, QryOrderRecord, OrderRecord)                                       \
    X(QryTrade, QryTradeRecord, TradeRecord)                                       \
    X(QryInvestorPosition, QryInvestorPositionRecord, PositionRecord)              \
    X(QryTradingAccount, QryTradingAccountRecord, TradingAccountRecord)            \
    X(QryInvestor, QryInvestorRecord, InvestorRecord)                              \
    X(QryTradingCode, QryTradingCodeRecord, TradingCodeRecord)                     \
    X(QryInstrumentMarginRate, QryInstrumentMarginRateRecord, InstrumentMarginRateRecord) \
    X(QryInstrumentCommissionRate, QryInstrumentCommissionRateRecord, CommissionRateRecord) \
    X(QryExchange, QryExchangeRecord, ExchangeRecord)                              \
    X(QryProduct, QryProductRecord, ProductRecord)                                 \
    X(QryInstrument, QryInstrumentRecord, InstrumentRecord)                        \
    X(QryDepthMarketData, QryDepthMarketDataRecord, DepthMarketDataRecord)         \
    X(QrySettlementInfo, QrySettlementInfoRecord, SettlementStatementRecord)       \
    X(QryInvestorPositionDetail, QryInvestorPositionDetailRecord, PositionDetailRecord)

// X(Report, record): the reports the interface sends unasked, each a callback On<Report>.
#define CTP_REPORTS(X)                                             \
    X(RtnOrder, OrderRecord)                                       \
    X(RtnTrade, TradeRecord)                                       \
    X(RtnInstrumentStatus, InstrumentStatusRecord)                 \
    X(RtnTradingNotice, TradingNoticeRecord)                       \
    X(RtnErrorConditionalOrder, ErrorConditionalOrderRecord)       \
    X(RtnExecOrder, ExecOrderRecord)                               \
    X(RtnQuote, QuoteRecord)                                       \
    X(RtnForQuoteRsp, ForQuoteRecord)                              \
    X(RtnCFMMCTradingAccountToken, TradingAccountTokenRecord)      \
    X(RtnCombAction, CombActionRecord)                             \
    X(RtnFromBankToFutureByBank, TransferRecord)                   \
    X(RtnFromFutureToBankByBank, TransferRecord)                   \
    X(RtnRepealFromBankToFutureByBank, RepealRecord)               \
    X(RtnRepealFromFutureToBankByBank, RepealRecord)               \
    X(RtnFromBankToFutureByFuture, TransferRecord)                 \
    X(RtnFromFutureToBankByFuture, TransferRecord)                 \
    X(RtnRepealFromBankToFutureByFutureManual, RepealRecord)       \
    X(RtnRepealFromFutureToBankByFutureManual, RepealRecord)       \
    X(RtnQueryBankBalanceByFuture, BankBalanceRecord)              \
    X(RtnRepealFromBankToFutureByFuture, RepealRecord)             \
    X(RtnRepealFromFutureToBankByFuture, RepealRecord)             \
    X(RtnOpenAccountByBank, AccountRecord)                         \
    X(RtnCancelAccountByBank, AccountRecord)                       \
    X(RtnChangeAccountByBank, AccountChangeRecord)
