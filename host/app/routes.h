#pragma once
class Router;
// Registers the operations of the host's subsystems on the router.
void addRoutes(Router& router);
