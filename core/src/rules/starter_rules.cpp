#include "rules/starter_rules.h"

namespace vault_core::rules {

// Every rule line pads its left side to one column so the targets read as a table; the
// padding means nothing to the parser.
const std::string_view STARTER_RULES = R"rules(# Generic starter rules, built into the program.
# Rules are tried from the top; the first rule that matches a line wins.
# Format, one rule a line: what to look for => where it goes
# Categories: Housing, Support, Utilities, Insurance, Education/childcare, Groceries, Dining, Shopping, Transport, Health, Personal, Subscriptions, Cash/ATM, Card interest and fees, Uncategorized
# Other targets: income: Wages | Self-employment | Benefits | Other, card payment: <label>, loan payment: <label>, transfer

# Money moving between the household's own accounts: neither spending nor income.
ONLINE TRANSFER                                                                                    => transfer
TRANSFER TO                                                                                        => transfer
TRANSFER FROM                                                                                      => transfer
INTERNAL TRANSFER                                                                                  => transfer

# Paying a card from the bank account: shown under payments, not as spending.
CREDIT CARD PAYMENT                                                                                => card payment: Card
CARD PAYMENT                                                                                       => card payment: Card
AUTOPAY TO CARD                                                                                    => card payment: Card
PAYMENT TO CARD                                                                                    => card payment: Card
CRCARDPMT                                                                                          => card payment: Card
re:\bEPAY\b                                                                                        => card payment: Card

# Income.
PAYROLL                                                                                            => income: Wages
DIRECT DEP                                                                                         => income: Wages
UI BENEFIT                                                                                         => income: Benefits
UNEMPLOYMENT                                                                                       => income: Benefits
re:\bDUA\b                                                                                         => income: Benefits

# Cash.
re:\bATM\b                                                                                         => Cash/ATM
CASH WITHDRAWAL                                                                                    => Cash/ATM

# Subscriptions.
NETFLIX                                                                                            => Subscriptions | Streaming
SPOTIFY                                                                                            => Subscriptions | Music
HULU                                                                                               => Subscriptions | Streaming
DISNEY PLUS                                                                                        => Subscriptions | Streaming
APPLE.COM/BILL                                                                                     => Subscriptions | App store
GOOGLE *                                                                                           => Subscriptions | App store
AMAZON PRIME                                                                                       => Subscriptions | Prime

# Groceries and dining.
WHOLE FOODS                                                                                        => Groceries
TRADER JOE                                                                                         => Groceries
MARKET BASKET                                                                                      => Groceries
STOP & SHOP                                                                                        => Groceries
SUPERMARKET                                                                                        => Groceries
GROCERY                                                                                            => Groceries
STARBUCKS                                                                                          => Dining
DUNKIN                                                                                             => Dining
DOORDASH                                                                                           => Dining
UBER EATS                                                                                          => Dining
GRUBHUB                                                                                            => Dining
RESTAURANT                                                                                         => Dining

# Transport.
UBER                                                                                               => Transport
LYFT                                                                                               => Transport
re:\bSHELL\b                                                                                       => Transport
EXXON                                                                                              => Transport
re:\bMOBIL\b                                                                                       => Transport
SUNOCO                                                                                             => Transport
PARKING                                                                                            => Transport
E-ZPASS                                                                                            => Transport
MBTA                                                                                               => Transport

# Utilities and insurance.
re:\bELECTRIC\b                                                                                    => Utilities
NATIONAL GRID                                                                                      => Utilities
EVERSOURCE                                                                                         => Utilities
COMCAST                                                                                            => Utilities
XFINITY                                                                                            => Utilities
VERIZON                                                                                            => Utilities
re:\bWATER\b                                                                                       => Utilities
INSURANCE                                                                                          => Insurance
GEICO                                                                                              => Insurance
PROGRESSIVE                                                                                        => Insurance

# Health and shopping.
CVS                                                                                                => Health
WALGREENS                                                                                          => Health
PHARMACY                                                                                           => Health
AMAZON                                                                                             => Shopping
TARGET                                                                                             => Shopping
WALMART                                                                                            => Shopping
COSTCO                                                                                             => Shopping

# Plain words. They come after the merchant names so that a known merchant wins, while a shop
# that no name above covers but has an ordinary word in its name still gets a category.
re:\bMORTGAGE\b                                                                                    => Housing
re:\bRENT\b                                                                                        => Housing
PROPERTY MGMT                                                                                      => Housing
re:\bGROCER(Y|S)?\b                                                                                => Groceries
re:\bPANTRY\b                                                                                      => Groceries
re:\bMARKET\b                                                                                      => Groceries
re:\bFOODS\b                                                                                       => Groceries
re:\b(DINER|BISTRO|CAFE|TACO|NOODLE|PIZZA|PIZZERIA|GRILL|BAKERY|RESTAURANT|BURGER|SUSHI|COFFEE)\b  => Dining
FUEL                                                                                               => Transport
re:\bGAS\b                                                                                         => Transport
re:\bTRANSIT\b                                                                                     => Transport
re:\bPARKING\b                                                                                     => Transport
re:\bGARAGE\b                                                                                      => Transport
AUTO REPAIR                                                                                        => Transport
re:\b(DENTAL|DENTIST|CLINIC|OPTICAL)\b                                                             => Health
POWER AND LIGHT                                                                                    => Utilities
re:\bELECTRIC\b                                                                                    => Utilities
WATERWORKS                                                                                         => Utilities
re:\bUTILITY\b                                                                                     => Utilities
re:\bINTERNET\b                                                                                    => Utilities
re:\bWIRELESS\b                                                                                    => Utilities
re:\bMARKETPLACE\b                                                                                 => Shopping
re:\b(OUTFITTERS|HARDWARE|HOMEGOODS|DEPOT)\b                                                       => Shopping
re:\bSTREAM\w*\b                                                                                   => Subscriptions | Streaming
re:\bMUSIC\b                                                                                       => Subscriptions | Music
re:\bGYM\b                                                                                         => Subscriptions
)rules";

}  // namespace vault_core::rules
