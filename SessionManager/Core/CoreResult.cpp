#include "SessionManager/Core/CoreResult.h"

namespace qor::mobile {

namespace {

// The texts are kept in UTF-8 (the engine's job error texts they are reported beside are given out in GBK).
constexpr CoreResultRow kRows[] = {
    {0, 0, "成功"},
    {1, -1, "失败"},
    {2, -2, "等待完成"},
    {3, -3, "创建失败"},
    {4, -4, "空指针"},
    {5, -5, "无此错误信息"},
    {6, -6, "内存申请失败"},
    {7, -11, "请求超时!"},
    {8, -12, "错误的指针!"},
    {9, -1001, "Client对象创建失败"},
    {10, -1002, "实例创建失败"},
    {11, -1003, "启动失败"},
    {12, -1004, "创建JOB失败"},
    {13, -1005, "创建连接JOB失败"},
    {14, -1501, "事件状态查找失败"},
    {15, -1502, "返回值状态查找失败"},
    {16, -1503, "预运行状态错误"},
    {17, -1504, "互斥状态重入"},
    {18, -1505, "事件状态错误"},
    {19, -1506, "正在登陆,请稍后"},
    {20, -1507, "未初始化"},
    {21, -1508, "重连"},
    {22, -1701, "加载配置失败"},
    {23, -1702, "保存配置失败"},
};

}  // namespace

std::span<const CoreResultRow> CoreResultTable() { return kRows; }

const char* CoreResultText(int result) {
    const int64_t magnitude = result < 0 ? -static_cast<int64_t>(result) : result;
    if (magnitude > 23) return kRows[5].text;
    return kRows[magnitude].text;
}

}  // namespace qor::mobile
