#pragma once
// The sandbox quote core's quote files and exchange rates: the file information (4629) and the
// pieces (4631) of the files it keeps, and the quotes of the rate codes ("111000" and "111010" of
// market 10, "HKDCNY" of 101, "5_RMBHK" of 38) that the core's exchange-rate service asks for.

#include <cstdint>
#include <optional>
#include <string>

namespace qor::peers::CoreQuoteFiles {

// The files the quote core serves, by name; nullptr for a name it does not have.
const std::string* file(const std::string& name);
// A file's MD5 digest as lower-case hex.
std::string digest(const std::string& data);

// The answer to a file-information request body: length and digest, or one byte for no file.
std::string infoAnswer(const std::string& request);
// The answer to a piece request body: the piece at the offset asked, at most the size asked.
std::string pieceAnswer(const std::string& request);

// The 4650 answer of a rate code (its quote's close and price are the rate); nullopt for a code
// that is not one.
std::optional<std::string> rateAnswer(int16_t setcode, const std::string& code);

}  // namespace qor::peers::CoreQuoteFiles
