#pragma once
// The trade functions served by the page package: which page of the package each function number
// opens, and the function numbers of the generic query pages.
#include <cstdint>
#include <optional>
#include <string>

namespace tradepages {

// The page text handed to the index page's Get_Src for a trade function (7201-7327 as listed);
// nullopt for a number without a page. A "%i" in the table is filled with the page's function.
std::optional<std::string> pageText(int32_t function);

// GetAllViewFuncID: — the functions of the generic "all" query pages (7247-7252), 0 otherwise.
int32_t GetAllViewFuncID(int32_t function);
// GetDateViewFuncID: — the functions of the generic date query pages (7210, 7253, 7254), 0 otherwise.
int32_t GetDateViewFuncID(int32_t function);

// Whether the page of a trade function only shows the account (the package's "query/" pages).
// What any other page sends (an order, a cancel, a transfer) may change the account's money.
bool isQueryPage(int32_t function);

}  // namespace tradepages
