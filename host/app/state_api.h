#pragma once
class Router;
// /api/state, /api/accept, /api/draft, /api/data, /api/backups, /api/backupread and /api/link.
void addStateRoutes(Router& router);
