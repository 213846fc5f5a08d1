/*
 * Holds one process-wide, non-owning store pointer, null until a test sets it.
 */
#include "settings/credentialstore.h"

namespace {
CredentialStore *storeForTests = nullptr;
}

void setCredentialStoreForTests(CredentialStore *store) { storeForTests = store; }
CredentialStore *credentialStoreForTests() { return storeForTests; }
