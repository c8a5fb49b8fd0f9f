#pragma once
// The two device questions the menus ask of the platform: the system
// version (the dashboard buttons need 6 or later) and whether the device
// can send mail (the feedback button). On this platform both are settings
// of the game configuration: "SystemVersion" (a number, default 6.0) and
// "MailCommand" (mail can be sent only when a command is configured).
float deviceSystemVersion();
bool deviceCanSendMail();
