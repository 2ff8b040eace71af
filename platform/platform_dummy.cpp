// Keeps the platform library non-empty while its stand-ins are added.
namespace corvale_platform_detail { int anchor = 0; }
