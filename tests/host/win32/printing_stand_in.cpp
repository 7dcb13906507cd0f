// A stand-in for the printing plugin: its registration publishes nothing and is recorded.

#include "engine_stand_in.h"
#include "printing_registration.h"

extern "C" void fiscadesk_printing_register(FiscadeskPluginRegistrar *registrar)
{
    standIn::calls().push_back(std::string("register ")
                               + (registrar ? registrar->pluginName : "-"));
}
