/*
 * Forwards digest calls to the module picked by number and turns them into no-ops while none is
 * set, so callers need no null checks.
 */
#include "crypto/THashRender.h"

bool THashRender::SetAlgorithm(int algorithm) {
    module_ = crypto_detail::CreateHashModule(algorithm);
    // Kept at -1 without a module, so a refused number also forgets the earlier choice.
    algorithm_ = module_ ? algorithm : -1;
    return module_ != nullptr;
}

void THashRender::Update(const void* data, size_t len) {
    if (module_ && len > 0) module_->Update(static_cast<const uint8_t*>(data), len);
}

void THashRender::Final(uint8_t* digest) {
    if (module_) module_->Final(digest);
}

size_t THashRender::DigestSize() const { return module_ ? module_->DigestSize() : 0; }

size_t THashRender::Digest(int algorithm, const void* data, size_t len, uint8_t* digest) {
    THashRender render;
    if (!render.SetAlgorithm(algorithm)) return 0;
    render.Update(data, len);
    render.Final(digest);
    return render.DigestSize();
}
