#pragma once
// The operations that load and store the classroom's state: preferences, draft, data document
// and its daily backups, and the web links the pages open.
#include "base/api.h"

Result readState(Context& ctx, const ApiRequest& req);     // /api/state
Result acceptTerms(Context& ctx, const ApiRequest& req);   // /api/accept
Result saveDraft(Context& ctx, const ApiRequest& req);     // /api/draft
Result storeData(Context& ctx, const ApiRequest& req);     // /api/data
Result listBackupDays(Context& ctx, const ApiRequest& req);  // /api/backups
Result readBackup(Context& ctx, const ApiRequest& req);    // /api/backupread
Result openLink(Context& ctx, const ApiRequest& req);      // /api/link
