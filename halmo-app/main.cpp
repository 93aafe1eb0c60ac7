#include "halmo_app_lib/run.hpp"

int main() { halmo_app_lib::run(); }
