#pragma once // PLACEHOLDER
