#pragma once
// Records of the quote side: the snapshot of one security, K-line bars, minute points, ticks, list
// entries, finance figures, F10 titles, information entries and the parameters of a quote list.

#include "Classes/Model/ModelBase.h"

// One security's quote snapshot with five bid and ask levels (best level first; prices as "%f"
// texts and volumes as "%i" texts).
class SinHqInfo {
public:
    SinHqInfo();
    int32_t setcode = -1;
    Text gpcode, gpname;
    float closeP = 0, openP = 0, maxP = 0, minP = 0, nowP = 0, volume = 0, amount = 0, inside = 0, outside = 0,
          liangbi = 0, exchange = 0, zad = 0, zaf = 0, zef = 0, J_zgb = 0, ActiveCapital = 0, J_jly = 0, J_jzc = 0,
          J_zsz = 0, J_syl = 0;
    int32_t nowVol = 0, hqdate = 0, hqtime = 0, preVolInstock = 0, volInstock = 0, dataPre = 0;
    int8_t J_HalfYearFlag = 0;
    int16_t J_addr = 0, J_hy = 0;
    bool zsflag = false;
    TextListRef buyP, buyV, sellP, sellV;

    // A new snapshot with the same values and its own level lists.
    std::shared_ptr<SinHqInfo> deepCopy() const;
    // Copies every field of `other` into this snapshot (the level lists as copies).
    void dataCopy(const SinHqInfo& other);
};

// One K-line bar.
class Analyse_Unit {
public:
    int32_t date = 0;   // yyyymmdd
    int32_t time = 0;   // for minute periods the minute after midnight at which the bar ends
    int32_t volumn = 0;
    float openp = 0, highp = 0, lowp = 0, closep = 0, amount = 0;
    float maFive = 0, maTen = 0, maTwn = 0;  // written by the chart
};

// One bar's indicator row.
class zb_Unit {
public:
    float vol_Five = 0, vol_Ten = 0, zb_1 = 0, zb_2 = 0, zb_3 = 0, zb_4 = 0, zb_5 = 0, zb_6 = 0;
};

// One point of the minute chart.
class Minute_Unit {
public:
    int16_t minute = 0;  // minutes since midnight
    float now = 0, average = 0, zaf = 0;
    int32_t nowvol = 0;
    uint32_t activeCapital = 0;  // open interest
};

// One trade tick.
class TickInfo {
public:
    int32_t minute = 0;
    float nowPrice = 0;   // for markets above 1 the price times 1000
    int32_t nowVol = 0;
    int32_t inOutFlag = 0;
};

// One entry of a code search or code table.
class StockInfo {
public:
    int32_t setcode = 0;
    Text gpcode, gpname, gpspell;
    int16_t nAddr = 0, nHY = 0;
};

// The finance figures of a security.
class FinanceData {
public:
    float ActiveCapital = 0, cdp = 0, nh = 0, nl = 0, ah = 0, al = 0, tbp = 0, stoplost = 0, leave = 0, J_zgb = 0,
          J_zjhhy = 0, J_oldjly = 0, J_oldzysy = 0, J_bg = 0, J_hg = 0, J_mgsy2 = 0, J_zzc = 0, J_ldzc = 0, J_gdzc = 0,
          J_wxzc = 0, J_cqtz = 0, J_ldfz = 0, J_cqfz = 0, J_zbgjj = 0, J_jzc = 0, J_zysy = 0, J_zyly = 0, J_qtly = 0,
          J_yyly = 0, J_tzsy = 0, J_btsy = 0, J_yywsz = 0, J_snsytz = 0, J_lyze = 0, J_shly = 0, J_jly = 0,
          J_wfply = 0, J_tzmgjz = 0, J_HalfYearFlag = 0;
    int16_t dkflag = 0, J_addr = 0, J_hy = 0;
    int32_t J_gxrq = 0, J_start = 0;
};

// One capital-change record.
class GBBQInfo {
public:
    int32_t theDate = 0;
    int8_t theType = 0;
    float B01 = 0, B02 = 0, B03 = 0, B04 = 0;
};

// One F10 chapter: title and its byte range in a file.
class F10Title_Unit {
public:
    Text sTitle, sFilePath;
    int32_t nOffset = 0, nLength = 0;
};

// One information title or information-mine note.
class MineInfo {
public:
    int32_t rec_ID = 0, time_ymd = 0, theTime = 0, type_id = 0;
    int8_t show_id = 0, proc_id = 0, info_format = 0;
    Text theTitle, theContent, infoSrc, infoURL;
};

// One link of an information page.
class InfoUnit {
public:
    Text href, title;
    int32_t theIndex = 0;
};

// One title of the information service.
class iw_client_title {
public:
    int32_t rec_id = 0, time_ymd = 0, time_hms = 0, type_id = 0;
    int8_t show_id = 0, proc_id = 0, info_format = 0;
    Text title, info_src, info_url;
};

// The parameters of a quote list page.
class GridInfo {
public:
    int32_t grid_domain = 0;  // market domain (100 the watch list)
    int32_t coltype = 0;      // sort column
    int32_t startxh = 0;      // first row
    int32_t wantnum = 0;      // rows wanted
    int32_t sorttype = 0;     // 0 none, 1 descending, 2 ascending
    int32_t extype = 0;
};
