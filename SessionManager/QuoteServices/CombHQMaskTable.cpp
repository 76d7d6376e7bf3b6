// The sources of the masked quote's values (see CombHQMaskTable.h). Second-mask bit 14 carries
// the average bid price, as the quote server fills it: the after-hours volume there would show
// as a price.
#include "SessionManager/QuoteServices/CombHQMaskTable.h"

namespace qor::mobile {

namespace {

using M = MaskSource;

constexpr CombMaskSource kTable[] = {
    {1, 0, M::HQInfo, 12},    {1, 1, M::HQInfo, 16},    {1, 2, M::HQInfo, 20},    {1, 3, M::HQInfo, 24},
    {1, 4, M::HQInfo, 28},    {1, 5, M::HQInfo, 36},    {1, 6, M::HQInfo, 86},    {1, 7, M::HQInfo, 40},
    {1, 8, M::HQInfo, 44},    {1, 9, M::HQInfo, 48},    {1, 16, M::ExtInfo, 32},  {1, 17, M::Level1, 0},
    {1, 18, M::Level1, 10},   {1, 20, M::HQInfo, 4},    {1, 23, M::HQInfo, 78},   {1, 24, M::Level1, 4},
    {1, 25, M::Level1, 14},   {1, 26, M::Ext2Info, 24}, {1, 27, M::HQInfo, 90},   {1, 29, M::ExtInfo, 42},
    {2, 4, M::HQInfo, 58},    {2, 5, M::Ext2Info, 28},  {2, 6, M::HQInfo, 94},    {2, 7, M::HQInfo, 66},
    {2, 8, M::Ext2Info, 48},  {2, 14, M::HQInfo, 98},   {2, 15, M::HQInfo, 102},  {2, 16, M::Ext2Info, 72},
    {2, 17, M::Ext2Info, 76}, {2, 23, M::Ext2Info, 68}, {2, 24, M::Ext2Info, 52}, {2, 25, M::Ext2Info, 56},
    {2, 26, M::HeadFlag, 86}, {2, 27, M::Ext2Info, 60}, {2, 28, M::Ext2Info, 64}, {2, 29, M::Ext2Info, 44},
};

}  // namespace

std::span<const CombMaskSource> CombHQMaskTable() { return kTable; }

}  // namespace qor::mobile
