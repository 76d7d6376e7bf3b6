/*
 * Feeds a document held in memory to libxml2's SAX push parser and hands its elements and text to
 * the std::function members, skipping those left unset. No user data is given, so libxml2 passes
 * its parser context to the handlers, which reach the XMLEventParser through _private. Callbacks
 * run inside parse().
 */
#include "platform/foundation/XMLEventParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

#include "platform/foundation/XMLDocument.h"

namespace ns {

namespace {

XMLEventParser* self(void* ctx) {
  return static_cast<XMLEventParser*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void onStart(void* ctx, const xmlChar* name, const xmlChar** attrs) {
  auto* p = self(ctx);
  if (!p->startElement) return;
  XMLEventParser::Attributes a;
  for (int i = 0; attrs && attrs[i]; i += 2)
    a[reinterpret_cast<const char*>(attrs[i])] = attrs[i + 1] ? reinterpret_cast<const char*>(attrs[i + 1]) : "";
  p->startElement(reinterpret_cast<const char*>(name), a);
}

void onEnd(void* ctx, const xmlChar* name) {
  auto* p = self(ctx);
  if (p->endElement) p->endElement(reinterpret_cast<const char*>(name));
}

// The text is not null-terminated, so len decides; one run of text may come in several calls.
void onCharacters(void* ctx, const xmlChar* text, int len) {
  auto* p = self(ctx);
  if (p->characters) p->characters(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
}

void quiet(void*, const char*, ...) {}

}  // namespace

bool XMLEventParser::parse() {
  if (bytes_.size() > XMLDocument::kMaxBytes) return false;
  XMLDocument::initialize();
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.startElement = onStart;
  handler.endElement = onEnd;
  handler.characters = onCharacters;
  handler.cdataBlock = onCharacters;
  handler.warning = quiet;
  handler.error = quiet;
  xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
  if (!ctx) return false;
  ctx->_private = this;
  xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The final 1 marks the end of input, so a truncated document is an error, not a wait for more.
  xmlParseChunk(ctx, bytes_.data(), static_cast<int>(bytes_.size()), 1);
  bool ok = ctx->wellFormed != 0 && ctx->errNo == 0;
  xmlFreeParserCtxt(ctx);
  return ok;
}

}  // namespace ns
