#!/usr/bin/env python3
"""Writes share/sql/demo.sql (the demo site: the branch "Central" with a busy fortnight of
delivery orders) and share/sql/demo-orders.md (the list of the current orders the cash-server
simulator's demo state matches). Dates in demo.sql are expressions on CURRENT_DATE /
CURRENT_TIMESTAMP, so the fortnight always ends on the day the database is made, and today's
orders lie just before the moment it is made (see now_ts).
Run from the repository root: python3 src/db/dlvdb/make_demo.py"""

import os
import random

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
OUT_SQL = os.path.join(ROOT, "share", "sql", "demo.sql")
OUT_MD = os.path.join(ROOT, "share", "sql", "demo-orders.md")

sql = []

TRAVEL_TIMES = """SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE ID NUMERIC(18,0);
  DECLARE Z INTEGER;
  DECLARE SENT TIMESTAMP;
  DECLARE H INTEGER;
  DECLARE M INTEGER;
BEGIN
  FOR SELECT O.ORDER_ID, COALESCE(A.ZONE_ID, 0), E.SEND_TIME
      FROM DLV_ORDERS O
      JOIN DLV_EXPEDITORS_WORK E ON E.ORDER_ID = O.ORDER_ID
      LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID
      WHERE O.VX7VISIT >= 200 AND O.STATUS = 5 AND O.DELETED = 0 AND E.SEND_TIME IS NOT NULL
      INTO :ID, :Z, :SENT
  DO BEGIN
    H = EXTRACT(HOUR FROM SENT);
    M = DECODE(Z, 1, 14, 2, 19, 3, 24, 4, 29, 5, 33, 26);
    IF (Z >= 4 AND H >= 17 AND H < 22) THEN
      M = M + DECODE(Z, 4, 22, 26);
    ELSE IF (H >= 18 AND H < 20) THEN
      M = M + DECODE(Z, 3, 10, 4);
    ELSE IF (H >= 12 AND H < 14) THEN
      M = M + 3;
    M = M + MOD(ID, 9) - 4;
    UPDATE DLV_ORDERS SET REAL_DELIVERY_TIME = DATEADD(MINUTE, :M, :SENT) WHERE ORDER_ID = :ID;
    UPDATE DLV_EXPEDITORS_WORK SET RETURN_TIME = DATEADD(MINUTE, :M + 10, :SENT)
      WHERE ORDER_ID = :ID AND RETURN_TIME < DATEADD(MINUTE, :M + 10, :SENT);
  END
END^
SET TERM ; ^"""
def q(s):
    return "NULL" if s is None else "'" + str(s).replace("'", "''") + "'"
def ins(table, cols, vals):
    sql.append("INSERT INTO %s (%s) VALUES (%s);" % (table, ", ".join(cols), ", ".join(vals)))
def day_ts(day, minutes):
    """A moment `minutes` after midnight of CURRENT_DATE + day."""
    return "DATEADD(MINUTE, %d, CAST(CURRENT_DATE %+d AS TIMESTAMP))" % (minutes, day) if day else \
           "DATEADD(MINUTE, %d, CAST(CURRENT_DATE AS TIMESTAMP))" % minutes
# Today's orders are placed around "now", the moment the database is made, so the default list
# (today's orders) always shows waiting work: now is taken no later than 22:30 (so an order due
# an hour later is still today's), and before 04:00 the offsets shrink in proportion so that no
# order falls on yesterday. The simulator's demo state (sim/cashserver) applies the same rule.
DEMO_NOW = ("MINVALUE(CURRENT_TIMESTAMP, DATEADD(MINUTE, 1350, CAST(CURRENT_DATE AS TIMESTAMP)))")
def now_ts(minutes):
    return ("DATEADD(SECOND, CAST(%d * 60 * MINVALUE(1e0, DATEDIFF(SECOND, CAST(CURRENT_DATE AS TIMESTAMP), %s)"
            " / 14400e0) AS INTEGER), %s)" % (minutes, DEMO_NOW, DEMO_NOW))
def dur(minutes):
    return "TIMESTAMP '1899-12-30 %02d:%02d:00'" % (minutes // 60, minutes % 60)
def shift(expr, minutes):
    return "DATEADD(MINUTE, %d, %s)" % (minutes, expr)

# ---- places ----
ins("DLV_TOWNS", ["TOWN_ID", "TOWN_NAME", "TOWN_ALTNAME", "TOWN_TYPE_ID", "DELETED", "COUNTRY_ID"],
    ["1", q("Moscow"), q("Москва"), "1", "0", "1"])
streets = ["( none )", "Tverskaya st.", "Arbat st.", "Lenina ave.", "Sadovaya st.", "Mira ave.",
           "Pushkina st.", "Gagarina st.", "Chekhova st.", "Nevsky ave.", "Lesnaya st.",
           "Parkovaya st.", "Набережная ул."]
for i, s in enumerate(streets):
    ins("DLV_STREETS", ["STREET_ID", "STREET_NAME", "F_USE", "DELETED", "TOWN_ID"],
        [str(i), q(s), "1", "0", "1"])
ins("DLV_RESTAURANTS", ["RESTAURANT_ID", "RESTAURANT_NAME", "E_MAIL", "DELETED", "WORKING", "RBO_ID", "PDS_ID",
                        "DEFCOOK_TIME", "DEFWAY_TIME"],
    ["1", q("Central"), q("central@example.com"), "0", "1", "1", "1", dur(25), dur(30)])
ins("DLV_RESTAURANTS", ["RESTAURANT_ID", "RESTAURANT_NAME", "E_MAIL", "DELETED", "WORKING", "RBO_ID", "PDS_ID",
                        "DEFCOOK_TIME", "DEFWAY_TIME"],
    ["2", q("Riverside"), q("riverside@example.com"), "0", "1", "2", "2", dur(20), dur(35)])
# The demo site is Central's main station: its zones, addresses, orders and forwarders are
# Central's. Riverside, the chain's other restaurant, is only in the reference lists.
zones = [(1, "Centre", 1), (2, "North", 1), (3, "East", 1), (4, "River bank", 1), (5, "South", 1),
         (6, "Embankment", 2)]
for z in zones:
    ins("DLV_ZONES", ["ZONE_ID", "ZONE_NAME", "DELETED", "RESTAURANT_ID"], [str(z[0]), q(z[1]), "0", str(z[2])])
zips = [(1, "101000"), (2, "125009"), (3, "129090"), (4, "115035")]
for z in zips:
    ins("DLV_ZIPS", ["ZIP_ID", "ZIPCODE"], [str(z[0]), q(z[1])])
for a in [(1, "Newspaper"), (2, "Internet"), (3, "Radio"), (4, "Friends")]:
    ins("DLV_ADVERT", ["ADVERT_ID", "ADVERT_NAME"], [str(a[0]), q(a[1])])
ins("DLV_ORGANIZATIONS", ["COMPANY_ID", "COMPANY_NAME", "INN", "ADDRESS_UR", "ADDRESS_FIZ", "DELETED"],
    ["1", q("Horns and Hooves LLC"), q("7701234567"), q("Tverskaya st. 7, Moscow"), q("Arbat st. 12, Moscow"), "0"])

# ---- clients, addresses, phones ----
clients = [("Ivan", "Petrov", "Sergeevich"), ("Olga", "Smirnova", "Ivanovna"), ("Alexey", "Kuznetsov", None),
           ("Natalia", "Popova", "Petrovna"), ("Mikhail", "Vasiliev", "Andreevich"), ("Ekaterina", "Fedorova", None),
           ("Андрей", "Соколов", "Викторович"), ("Irina", "Mikhailova", "Olegovna"), ("Dmitry", "Novikov", None),
           ("Svetlana", "Morozova", "Yurievna"), ("Viktor", "Zaitsev", "Pavlovich"), ("Yulia", "Pavlova", None),
           ("Roman", "Semenov", "Igorevich"), ("Galina", "Golubeva", "Nikolaevna")]
def client_reg_day(n):
    """Clients 1-7 are old regulars; 8-14 registered within the fortnight, before their first order."""
    return -30 - n if n <= 7 else -13 + (n - 8)
for n, (f, l, m) in enumerate(clients, start=1):
    ins("DLV_CLIENTS", ["CLIENT_ID", "F_NAME", "L_NAME", "M_NAME", "BIRTHDAY", "DELETED", "VIP_FLAG", "ORDERS_COUNT",
                        "E_MAIL", "REG_DATE", "COMPANY_ID", "ADVERT_ID", "ADV_INFO"],
        [str(n), q(f), q(l), q(m), "DATE '%d-%02d-%02d'" % (1960 + n * 2, 1 + n % 12, 1 + (n * 3) % 27), "0",
         "1" if n in (2, 7) else "0", "0", q("client%d@example.com" % n), day_ts(client_reg_day(n), 600),
         "1" if n == 5 else "NULL", str(1 + n % 4), q("Постоянный клиент" if n == 7 else None)])
    street = 1 + (n - 1) % 12
    zone = 1 + (n - 1) % 5
    aid = n * 10 + 1
    phones = [n * 10 + 1] + ([n * 10 + 2] if n % 3 == 0 else [])
    for i, pid in enumerate(phones):
        ins("DLV_CLIENT_PHONES", ["PHONE_NUMBER_ID", "CLIENT_ID", "PHONE_NUMBER", "DELETED", "MAIN", "TYPE_ID", "ORDERS_COUNT"],
            [str(pid), str(n), q("+7 495 %03d-%02d-%02d" % (100 + n * 7, 10 + i, 20 + n)), "0", "1" if i == 0 else "0", "1", "0"])
    ins("DLV_ADDRESSES", ["ADDRESS_ID", "CLIENT_ID", "STREET_ID", "HOUSE", "BUILDING", "FLAT", "FLOOR", "ENTRY",
                          "CODE_ENTRY", "IS_MAIN", "ORDERS_COUNT", "DELETED", "ZONE_ID", "ZIP_ID", "ZIP", "PHONES_ID",
                          "RESTAURANT_ID", "ADV_INFO"],
        [str(aid), str(n), str(street), q(str(3 + n * 2)), q("2" if n % 4 == 0 else ""), q(str(10 + n * 3)),
         q(str(1 + n % 9)), q(str(1 + n % 3)), q("%dK%d" % (n * 11, n % 7)), "1", "0", "0", str(zone),
         str(1 + n % 4), zips[n % 4][1], q("".join("%d/" % p for p in phones)), "1",
         q("Домофон не работает" if n == 4 else None)])
    if n % 5 == 0:   # a second address (work), without phones
        ins("DLV_ADDRESSES", ["ADDRESS_ID", "CLIENT_ID", "STREET_ID", "HOUSE", "BUILDING", "FLAT", "IS_MAIN", "DELETED",
                              "ZONE_ID", "ZIP_ID", "PHONES_ID", "RESTAURANT_ID"],
            [str(aid + 1), str(n), "2", q("12"), q(""), q("301"), "0", "0", "1", "1", q(""), "1"])
    if n % 4 == 1:
        ins("DLV_CLIENT_EMAILS", ["EMAIL_ID", "CLIENT_ID", "EMAIL", "DELETED", "TYPE_ID"],
            [str(n * 10 + 1), str(n), q("client%d@example.com" % n), "0", "1"])

# ---- cars and personnel ----
cars = [(1, "Lada Largus", "A123BC 77", "Van 1", 0), (2, "Renault Logan", "K456MH 77", "Sedan", 0),
        (3, "", "E789KX 99", "Scooter", 0), (4, "Hyundai Solaris", "", "Reserve", 0), (5, "GAZelle", "O001OO 77", "Old van", 1)]
for c in cars:
    ins("DLV_CAR_LIST", ["CAR_ID", "CAR_TYPE", "CAR_NUMBER", "CAR_NAME", "DELETED"],
        [str(c[0]), q(c[1]), q(c[2]), q(c[3]), str(c[4])])
managers = [(1001, "Anna Petrova"), (1002, "Maria Ivanova"), (1003, "Elena Smirnova")]
forwarders = [(2001, "Ivan Sokolov"), (2002, "Pavel Orlov"), (2003, "Dmitry Volkov"), (2004, "Sergey Kozlov"),
              (2005, "Oleg Morozov"), (2006, "Nikita Lebedev")]
cashiers = [(3001, "Olga Kuznetsova"), (3002, "Tatiana Popova")]
pid = 0
for e in managers:
    pid += 1
    ins("DLV_PERSONALS", ["PERSONAL_ID", "PERSONAL_GROUP", "PERSONAL_NAME", "VX_PERSONAL_ID", "PERSONAL_PASS", "DELETED",
                          "CAR_ID", "PHONE", "IN_DLV"], [str(pid), "1", q(e[1]), str(e[0]), q(""), "0", "NULL", q(""), "0"])
for i, e in enumerate(forwarders):
    pid += 1
    car = [1, 2, 3, 4, None, 1][i]
    ins("DLV_PERSONALS", ["PERSONAL_ID", "PERSONAL_GROUP", "PERSONAL_NAME", "VX_PERSONAL_ID", "PERSONAL_PASS", "DELETED",
                          "CAR_ID", "PHONE", "IN_DLV"],
        [str(pid), "3", q(e[1]), str(e[0]), q(""), "0", "NULL" if car is None else str(car),
         q("+7916200%04d" % (i + 1)), "1"])
for e in cashiers:
    pid += 1
    ins("DLV_PERSONALS", ["PERSONAL_ID", "PERSONAL_GROUP", "PERSONAL_NAME", "VX_PERSONAL_ID", "PERSONAL_PASS", "DELETED",
                          "CAR_ID", "PHONE", "IN_DLV"], [str(pid), "5", q(e[1]), str(e[0]), q(""), "0", "NULL", q(""), "0"])
sql.append("SET GENERATOR DLV_GET_PERSONAL_ID TO %d;" % pid)

ins("DLV_ORDER_REGULATION", ["REGULATIN_ID", "DAYS_OF_WEEK", "TIME_FROM", "MIN_SUM_FOR_FREE_DELIVERY", "MIN_SUM_FOR_TAKE",
                             "SUM_FOR_FREE_DELIVERY", "SUM_FOR_SALE", "GLOBAL_DISCOUNT_ID", "DELETED", "DATE_BEGIN",
                             "DATE_END", "DELIVERY_ITEM_ID", "COUNT_ORDERS", "EACH_FLAG", "OC_DISCOUNT_ID"],
    ["1", q("1234567"), dur(600), "1000", "300", "1000", "0", "0", "0", day_ts(-365, 0), day_ts(365, 0), "900", "0", "0", "0"])

# ---- orders ----
dishes = [(101, "Margherita pizza", 390.0), (102, "Caesar salad", 320.0), (103, "Borscht", 250.0),
          (104, "Pelmeni", 280.0), (105, "Kvass 0.5", 120.0), (106, "Blini with caviar", 450.0)]
today_status = {128: 5, 129: 5, 130: 4, 131: 4, 132: 3, 133: 3, 134: 7, 135: 2, 136: 2, 137: 1, 138: 1, 139: 6}
today_offset = {128: -200, 129: -180, 130: -150, 131: -130, 132: -75, 133: -65, 134: -45, 135: -55, 136: -30,
                137: -12, 138: -5, 139: -25}
notes = {103: "Позвонить за 10 минут до приезда", 118: "Без лука, пожалуйста", 133: "Позвонить за 10 минут до приезда",
         137: "Change from 5000"}
rows_md = []
operators = [managers[0], managers[1], cashiers[0]]   # Central's people take its orders
car_of = {2001: 1, 2002: 2, 2003: 3, 2004: 4, 2005: None, 2006: 1}
order_cols = ["ORDER_ID", "GUEST_ID", "ADDRESS_ID", "APPLY_TIME", "WORK_TIME", "STATUS", "ORDER_SUMM", "PAYED_SUMM",
              "EXPEDITOR_ID", "EXPEDITOR_NAME", "WAIT_DELIVERY_TIME", "REAL_DELIVERY_TIME", "WAY_TIME", "DELETED",
              "DISCOUNT", "PRODUCTION_TIME", "USE_IN_CALCULATIONS", "DLV_TYPE", "SUMM_WCD", "DATE_INSERT", "DATE_MODIFY",
              "REGULATION_ID", "OPERATOR_ID", "OPERATOR_NAME", "RESTAURANT_ID", "SOURCE_ID", "INVOICE_NUMBER", "CAR_ID",
              "ADV_INFO", "ORDER_NUM", "TABLE_NAME", "CCORDERAPPLY", "CALCSENDEXP", "VX7VISIT", "VX7IDENT", "VX7OTYPE",
              "ORDER_VERSION", "FVX7VISIT", "MONEY_ID", "MONEY_NAME", "MONEY_TYPE_NAME", "VX_LDATE_CLOSE"]

def add_order(visit, day, apply_t, status, client, lines, discount, fwd, oper, money, invoice, take_out=False,
              deleted=False, note=None, calcsend=None, times=(32, 52, 72), in_stats=True):
    """One order of Central with its dishes and departure. times: minutes after taking the order
    at which the forwarder leaves, the client gets it and the forwarder is back."""
    ident = visit * 10 + 1
    order_id = visit * 1000000 + ident
    address = client * 10 + 1
    summ = sum(d[2] * c for d, c in lines)
    wcd = summ - discount
    archived = status == 5 and not deleted
    work = shift(apply_t, 8) if status != 1 else "NULL"
    wait = shift(apply_t, 60)
    calcsend = calcsend or shift(apply_t, 30)
    send_t, real, ret = (shift(apply_t, m) for m in times)
    car = car_of.get(fwd[0]) if fwd else None
    vals = [str(order_id), str(client), "NULL" if take_out else str(address), apply_t, work, str(status), "%.2f" % summ,
            "%.2f" % wcd if archived else "0", str(fwd[0]) if fwd else "NULL", q(fwd[1]) if fwd else "NULL", wait,
            real if archived else "NULL", dur(30), "1" if deleted else "0", "%.2f" % (-discount or 0.0), dur(25),
            "1" if archived and in_stats else "0", "1" if take_out else "0", "%.2f" % wcd, apply_t,
            shift(apply_t, 5), "1", str(oper[0]), q(oper[1]), "1", "21", str(invoice) if archived else "NULL",
            "NULL" if car is None else str(car), q(note), q(str(ident)), q(""), "1", calcsend,
            str(visit), str(ident), "1" if take_out else "2", "1" if status in (1, 2) else "3", "NULL",
            str(money[0]) if archived else "NULL", q(money[1]) if archived else "NULL",
            q(money[2]) if archived else "NULL", ("CAST(CURRENT_DATE %+d AS TIMESTAMP)" % day) if archived else "NULL"]
    ins("DLV_ORDERS", order_cols, vals)
    for k, (d, c) in enumerate(lines):
        ins("DLV_ORDER_DETAILS", ["ORDER_DETAIL_ID", "ORDER_ID", "ITEM_ID", "ITEM_CODE", "ITEM_NAME", "ITEM_COUNT",
                                  "ITEM_PRICE", "ORDER_NUM", "ITEM_ORIGINAL_COUNT", "DELETED", "IS_PRINTED", "PREV_COUNT",
                                  "ADD_SYSTEM", "CATEGORY_ID", "PARENT", "COMBOGROUP_ID", "RECOMENDATION"],
            [str(visit * 10 + k), str(order_id), str(d[0]), str(d[0]), q(d[1]), str(c), "%.2f" % d[2], str(k + 1), str(c),
             "0", "1" if status != 1 else "0", "0", "0", "1", "0", "0", "0"])
    if fwd:
        ins("DLV_EXPEDITORS_WORK", ["ORDER_ID", "EXPEDITOR_ID", "SEND_TIME", "RETURN_TIME", "EXPEDITOR_NAME"],
            [str(order_id), str(fwd[0]), send_t, ret if status in (4, 5) else "NULL", q(fwd[1])])
    return summ, wcd

# The current orders (visits 100-139): the last week's sample and today's work, the orders the
# cash-server simulator holds as well.
invoice = 0
fwd_index = 0
for visit in range(100, 140):
    client = 1 + (visit * 5) % 14
    take_out = visit in (110, 136)
    deleted = visit in (105, 121)
    lines = []
    for k in range(2 + visit % 3):
        d = dishes[(visit + k * 2) % len(dishes)]
        lines.append((d, 1 + (visit + k) % 2))
    summ = sum(d[2] * c for d, c in lines)
    discount = round(summ * 0.1, 2) if visit % 5 == 0 else 0.0
    if visit < 128:
        day = -6 + (visit - 100) * 6 // 28
        status = 5
        apply_t = day_ts(day, 11 * 60 + (visit % 5) * 130 + (visit % 3) * 17)
    else:
        day = 0
        status = today_status[visit]
        apply_t = now_ts(today_offset[visit])
    if deleted:
        status = 1 if visit == 105 else 5
    fwd = None
    if status in (3, 4, 5) and not take_out and not deleted:
        fwd = forwarders[fwd_index % len(forwarders)]
        fwd_index += 1
    if status == 5 and not deleted:
        invoice += 1
    money = (1, "Rouble", "Cash") if visit % 3 else (2, "Rouble", "Card")
    summ, wcd = add_order(visit, day, apply_t, status, client, lines, discount, fwd, operators[visit % 3], money,
                          invoice, take_out=take_out, deleted=deleted, note=notes.get(visit),
                          # order 135 is overdue for sending: the order list flashes it
                          calcsend=now_ts(-10) if visit == 135 else None,
                          times=(32, 32 + 20 + visit % 17, 32 + 40 + visit % 17))
    when = "today" if day == 0 else "today%+d" % day
    rows_md.append(
        "| %d | %d | %d | %s | %d%s | %.2f | %.2f | %d %s %s | %s | %s | %s |" % (
        visit, visit * 10 + 1, visit * 1000000 + visit * 10 + 1, visit * 10 + 1, status,
        " (deleted)" if deleted else "", summ, wcd, client, clients[client - 1][0], clients[client - 1][1],
        "take out" if take_out else "delivery", str(fwd[0]) if fwd else "-", when))

# The fortnight's history (visits from 200 on): some 57 more archived orders on each of the 13
# days before today, taken from 10:00 to 23:00 with a lunch and an evening peak, so that with the
# orders above every day holds about 60 and every report shows real figures. Only in the database:
# the cash server no longer lists them.
rng = random.Random(17)
history = []
for day in range(-13, 0):
    for _ in range(rng.randint(54, 60)):
        peak = rng.random()
        if peak < 0.35:
            minute = rng.randint(12 * 60, 14 * 60 + 30)
        elif peak < 0.75:
            minute = rng.randint(18 * 60, 21 * 60 + 30)
        else:
            minute = rng.randint(10 * 60, 23 * 60)
        history.append((day, minute))
history.sort()
shift_forwarders = [forwarders[:4], forwarders[2:], forwarders[:2] + forwarders[4:]]
history_count = 0
for i, (day, minute) in enumerate(history):
    visit = 200 + i
    registered = [n for n in range(1, len(clients) + 1) if client_reg_day(n) < day]
    client = rng.choice(registered)
    lines = [(rng.choice(dishes), rng.choice((1, 1, 1, 2, 3))) for _ in range(rng.randint(1, 4))]
    summ = sum(d[2] * c for d, c in lines)
    discount = round(summ * 0.1, 2) if rng.random() < 0.15 else 0.0
    deleted = rng.random() < 0.02
    take_out = not deleted and rng.random() < 0.08
    fwd = None if take_out or deleted else rng.choice(shift_forwarders[(day + 13) % 3])
    if not deleted:
        invoice += 1
    leave = rng.randint(22, 45)
    real = leave + rng.randint(12, 40)
    money = (1, "Rouble", "Cash") if rng.random() < 0.7 else (2, "Rouble", "Card")
    add_order(visit, day, day_ts(day, minute), 5, client, lines, discount, fwd, rng.choice(operators), money,
              invoice, take_out=take_out, deleted=deleted, times=(leave, real, real + rng.randint(10, 30)),
              in_stats=rng.random() > 0.05)
    history_count += 1

sql.append("SET GENERATOR DLV_INVOICE_NUMBER_GEN TO %d;" % invoice)
sql.append("SET GENERATOR DLV_ORDER_NUM_GEN TO 12;")

# ---- delivery-time intervals and averages ----
for iday, days in [(1, range(1, 6)), (2, range(6, 8))]:
    for d in days:
        ins("DLV_TIME_INTERVAL_DAYS", ["INTERVAL_DAY", "DAY_OF_WEEK"], [str(iday), str(d)])
intervals = {1: (1, [(600, 840), (840, 1020)]), 2: (1, [(1020, 1380)]), 3: (2, [(600, 900)]),
             4: (2, [(900, 1140), (1140, 1380)])}
for tid, (iday, subs) in intervals.items():
    ins("DLV_TIME_INTERVALS", ["TIME_INTERVAL_ID", "INTERVAL_DAY"], [str(tid), str(iday)])
    for a, b in subs:
        ins("DLV_TIME_SUBINTERVALS", ["TIME_INTERVAL_ID", "TIME_FROM", "TIME_TO"], [str(tid), dur(a), dur(b)])
for z in range(1, 6):
    for tid in range(1, 5):
        if (z + tid) % 3 == 0:
            continue
        ins("DLV_TIME_AVERAGE", ["ADDRESS_ID", "TIME_INTERVAL_ID", "AVERAGE_WAY_TIME", "WEIGHT_KOEF"],
            [str(z), str(tid), str((20 + z * 3 + tid * 2) * 60000), str(3 + z + tid)])

# ---- black list ----
ins("DLV_BLACKLIST", ["BL_ID", "CLIENT_ID", "ORDER_ID", "PERSONAL_NAME", "DATE_INCLUDE", "COUSE", "DELETED"],
    ["1.5", "13", str(113 * 1000000 + 1131), q("Anna Petrova"), day_ts(-4, 1200), q("Did not pay for the order"), "0"])
ins("DLV_BLACKLIST", ["BL_ID", "CLIENT_ID", "ORDER_ID", "PERSONAL_NAME", "DATE_INCLUDE", "COUSE", "DELETED"],
    ["2.5", "9", "NULL", q("Maria Ivanova"), day_ts(-20, 900), q("Ложный вызов"), "0"])
ins("DLV_BLACKLIST", ["BL_ID", "CLIENT_ID", "ORDER_ID", "PERSONAL_NAME", "DATE_INCLUDE", "COUSE", "DELETED"],
    ["3.5", "11", "NULL", q("Anna Petrova"), day_ts(-60, 700), q("Rude to the forwarder"), "1"])
sql.append("SET GENERATOR GEN_DLV_BLACKLIST_ID TO 3;")

ins("DLV_CCLOG", ["ID", "DT", "RID", "OPERATION", "ERROR", "ERROR_TEXT", "ORDER_ID", "ORDER_NUM", "VX7VISIT", "FVX7VISIT"],
    ["1", now_ts(-90), "2", q("Packet sent"), "0", q(""), str(131 * 1000000 + 1311), q("1311"), "131", "NULL"])
sql.append("SET GENERATOR GEN_DLV_CCLOG_ID TO 1;")

# ---- travel times of the fortnight ----
# The history's deliveries get travel times that depend on the zone and the hour of the
# departure: a base per zone (Centre 14, North 19, East 24, River bank 29, South 33 minutes), an
# evening peak that lasts longer and costs more in the far zones (River bank +22 and South +26
# from 17:00 to 22:00; the others from 18:00 to 20:00, East +10, Centre and North +4), +3 at
# lunch (12:00 to 14:00), and a spread of -4 to +4 minutes from the order id. A forwarder is
# back no earlier than 10 minutes after the delivery.
sql.append(TRAVEL_TIMES)

# ---- the cash server's stored answers ----
# Every order carries in FULL_DATA the cash server's answer to GetOrder as the comparison thread
# stores it (CR LF line ends): the answer the cash-server simulator gives for the same order, built
# from the order's own rows. Its dishes are those of DLV_ORDER_DETAILS as the cash station holds
# them: the blini are a combo of blini (with butter) and red caviar, the pelmeni come with sour
# cream, the borscht with sour cream and garlic bread; the last dish of an order of three or more
# was added later, in a second session.
sql.append("""SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE order_id BIGINT;
  DECLARE visit INTEGER;
  DECLARE ident INTEGER;
  DECLARE status INTEGER;
  DECLARE deleted INTEGER;
  DECLARE version INTEGER;
  DECLARE order_type INTEGER;
  DECLARE paid INTEGER;
  DECLARE discount BIGINT;
  DECLARE cook_mins INTEGER;
  DECLARE note VARCHAR(500);
  DECLARE created TIMESTAMP;
  DECLARE delivery TIMESTAMP;
  DECLARE way TIMESTAMP;
  DECLARE real_delivery TIMESTAMP;
  DECLARE sent TIMESTAMP;
  DECLARE back TIMESTAMP;
  DECLARE forwarder BIGINT;
  DECLARE zone_id INTEGER;
  DECLARE zone_name VARCHAR(100);
  DECLARE dish VARCHAR(200);
  DECLARE cnt INTEGER;
  DECLARE price BIGINT;
  DECLARE printed INTEGER;
  DECLARE first_printed INTEGER;
  DECLARE later_printed INTEGER;
  DECLARE dishes INTEGER;
  DECLARE k INTEGER;
  DECLARE total BIGINT;
  DECLARE pieces INTEGER;
  DECLARE item VARCHAR(1000);
  DECLARE first_lines VARCHAR(5000);
  DECLARE later_lines VARCHAR(1000);
  DECLARE answer VARCHAR(8000);
  DECLARE nl CHAR(2);
  -- A text as an attribute value.
  DECLARE FUNCTION esc(v VARCHAR(500)) RETURNS VARCHAR(3000) AS
  BEGIN
    RETURN REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(v, ''), '&', '&amp;'), '<', '&lt;'), '>', '&gt;'), '"', '&quot;');
  END
  -- A date-time attribute as the cash server writes it (name="2026-01-31T18:05:00"), left out
  -- when there is no such time.
  DECLARE FUNCTION time_attr(name VARCHAR(30), v TIMESTAMP) RETURNS VARCHAR(60) AS
  BEGIN
    RETURN IIF(v IS NULL, '', ' ' || name || '="'
                              || SUBSTRING(OVERLAY(CAST(v AS VARCHAR(24)) PLACING 'T' FROM 11 FOR 1) FROM 1 FOR 19) || '"');
  END
BEGIN
  nl = ASCII_CHAR(13) || ASCII_CHAR(10);
  FOR SELECT o.ORDER_ID, o.VX7VISIT, o.VX7IDENT, o.STATUS, o.DELETED, COALESCE(o.ORDER_VERSION, 1),
             COALESCE(o.VX7OTYPE, 0), IIF(COALESCE(o.PAYED_SUMM, 0) > 0, 1, 0), ROUND(COALESCE(o.DISCOUNT, 0) * 100),
             DATEDIFF(MINUTE, TIMESTAMP '1899-12-30 00:00:00', o.PRODUCTION_TIME), CAST(o.ADV_INFO AS VARCHAR(500)),
             o.APPLY_TIME, o.WAIT_DELIVERY_TIME, o.WAY_TIME, o.REAL_DELIVERY_TIME, w.SEND_TIME, w.RETURN_TIME,
             o.EXPEDITOR_ID, COALESCE(a.ZONE_ID, 0), z.ZONE_NAME,
             (SELECT COUNT(*) FROM DLV_ORDER_DETAILS d WHERE d.ORDER_ID = o.ORDER_ID)
        FROM DLV_ORDERS o
        LEFT JOIN DLV_EXPEDITORS_WORK w ON w.ORDER_ID = o.ORDER_ID
        LEFT JOIN DLV_ADDRESSES a ON a.ADDRESS_ID = o.ADDRESS_ID
        LEFT JOIN DLV_ZONES z ON z.ZONE_ID = a.ZONE_ID
        INTO order_id, visit, ident, status, deleted, version, order_type, paid, discount, cook_mins, note,
             created, delivery, way, real_delivery, sent, back, forwarder, zone_id, zone_name, dishes
  DO
  BEGIN
    first_lines = '';
    later_lines = '';
    first_printed = 0;
    later_printed = 0;
    total = discount;
    pieces = 0;
    k = 0;
    FOR SELECT ITEM_NAME, CAST(ITEM_COUNT AS INTEGER), ROUND(ITEM_PRICE * 100), IS_PRINTED
          FROM DLV_ORDER_DETAILS WHERE ORDER_ID = :order_id ORDER BY ORDER_NUM
          INTO dish, cnt, price, printed
    DO
    BEGIN
      k = k + 1;
      item = '      <' || TRIM(IIF(dish = 'Blini with caviar', 'Combo', 'Dish')) || ' name="' || esc(dish) || '" price="'
          || price || '" quantity="' || (cnt * 1000) || '" amount="' || (price * cnt) || '"';
      IF (dish = 'Blini with caviar') THEN
        item = item || '>' || nl
            || '        <Dish name="Blini" price="0" quantity="' || (cnt * 1000) || '" amount="0">' || nl
            || '          <Modifier name="Butter" price="0" count="1" amount="0" />' || nl
            || '        </Dish>' || nl
            || '        <Dish name="Red caviar" price="0" quantity="' || (cnt * 1000) || '" amount="0" />' || nl
            || '      </Combo>' || nl;
      ELSE IF (dish = 'Pelmeni') THEN
        item = item || '>' || nl
            || '        <Modifier name="Sour cream" price="0" count="1" amount="0" />' || nl
            || '      </Dish>' || nl;
      ELSE IF (dish = 'Borscht') THEN
        item = item || '>' || nl
            || '        <Modifier name="Sour cream" price="0" count="1" amount="0" />' || nl
            || '        <Modifier name="Garlic bread" price="0" count="1" amount="0" />' || nl
            || '      </Dish>' || nl;
      ELSE
        item = item || ' />' || nl;
      total = total + price * cnt;
      pieces = pieces + cnt;
      IF (dishes >= 3 AND k = dishes) THEN
      BEGIN
        later_lines = later_lines || item;
        later_printed = printed;
      END
      ELSE
      BEGIN
        first_lines = first_lines || item;
        first_printed = printed;
      END
    END
    answer = '<?xml version="1.0" encoding="utf-8"?>' || nl
          || '<VX7QueryResult ErrorText="">' || nl
          || '  <Order visit="' || visit || '" orderIdent="' || ident || '" orderSum="' || total
          || '" version="' || version || '" discountSum="' || discount || '" paid="' || paid
          || '" cancelled="' || deleted || '" persistentComment="' || esc(note)
          || '" nonPersistentComment="" totalPieces="' || pieces || '" cookMins="' || cook_mins
          || '" orderName="' || ident || '" deliveryState="' || status || '">' || nl
          || '    <OrderType id="' || order_type || '" />' || nl
          || '    <OrderCategory id="1" />' || nl
          || '    <DeliveryBlock deliveryState="' || status || '"'
          || IIF(zone_id <> 0, ' zoneID="' || zone_id || '"', '')
          || IIF(COALESCE(zone_name, '') <> '', ' zoneName="' || esc(zone_name) || '"', '')
          || time_attr('deliveryTime', delivery) || time_attr('travelTime', way)
          || time_attr('forwarderSendTime', sent) || time_attr('forwarderReturnTime', back)
          || time_attr('realDeliveryTime', real_delivery) || ' />' || nl
          || IIF(COALESCE(forwarder, 0) <> 0, '    <Forwarder id="' || forwarder || '" />' || nl, '')
          || '    <Session printed="' || first_printed || '"' || time_attr('remindTime', created)
          || time_attr('readyTime', IIF(status >= 3 AND status <> 6, DATEADD(MINUTE, cook_mins, created), NULL))
          || '>' || nl || first_lines || '    </Session>' || nl
          || IIF(later_lines = '', '', '    <Session printed="' || later_printed || '"'
                 || time_attr('remindTime', DATEADD(MINUTE, 5, created)) || '>' || nl || later_lines
                 || '    </Session>' || nl)
          || '  </Order>' || nl
          || '</VX7QueryResult>' || nl;
    UPDATE DLV_ORDERS SET FULL_DATA = :answer WHERE ORDER_ID = :order_id;
  END
END^
SET TERM ; ^""")

header = ("-- Demo data: the branch Central's fortnight of delivery. Generated by "
          "src/db/dlvdb/make_demo.py;\n-- dates are relative to the day the database is made.\n")
with open(OUT_SQL, "w", encoding="utf-8") as f:
    f.write(header + "\n".join(sql) + "\n")

md = """# Demo delivery orders

The delivery database made by `dlvdb init FILE --demo` (data in `demo.sql`) holds these orders.
The cash-server simulator's demo state uses the same visits, idents, restaurants and people.
Dates are relative to the day the database is made ("today-3" is three days before).

- Restaurants: 1 "Central" (the station's `inrestid` 1; every order, zone 1-5, address and
  forwarder of the demo is Central's), 2 "Riverside" (only in the reference lists: its zone 6
  "Embankment" and its people in the simulator).
- Employees (`VX_PERSONAL_ID` in `DLV_PERSONALS`): managers (role 1) 1001 "Anna Petrova",
  1002 "Maria Ivanova" (Central), 1003 "Elena Smirnova" (Riverside); forwarders (role 5,
  Central) 2001 "Ivan Sokolov", 2002 "Pavel Orlov", 2003 "Dmitry Volkov", 2004 "Sergey Kozlov",
  2005 "Oleg Morozov", 2006 "Nikita Lebedev"; cashiers (role 3) 3001 "Olga Kuznetsova"
  (Central), 3002 "Tatiana Popova" (Riverside). Orders are taken by 1001, 1002 and 3001.
- Order id = visit x 1,000,000 + ident (`ComposeOrderID`), ident = visit x 10 + 1, order number
  (`ORDER_NUM`) = the ident. Sums in roubles; "sum w/d" is the sum with discount.
- Order type (`VX7OTYPE`): 1 take out, 2 delivery.
- Every order keeps in `FULL_DATA` the cash server's answer to `GetOrder` as the comparison
  thread stores it: the simulator's answer for that order (root `VX7QueryResult`, the order's
  sums, delivery block, forwarder and sessions), built by the last block of `demo.sql` from the
  order's own rows, so the order contents ("Order content" in the client details) list its dishes.
  Its dishes are those of `DLV_ORDER_DETAILS` as the cash station holds them: "Blini with caviar"
  is a combo of "Blini" (with the modifier "Butter") and "Red caviar", "Pelmeni" come with "Sour
  cream", "Borscht" with "Sour cream" and "Garlic bread"; the last dish of an order of three or
  more dishes was added later, in a second session. For the current orders below this is what
  the simulator's demo state answers (the same dishes and sums; today's times differ by the
  moments the database and the simulator were made).

The current orders (the cash-server simulator holds these too):

| visit | ident | order id | number | status | sum | sum w/d | client | type | forwarder | day |
|---|---|---|---|---|---|---|---|---|---|---|
""" + "\n".join(rows_md) + """

The fortnight's history: %d more orders of Central (visits 200 to %d, order id and number
built the same way), taken between 10:00 and 23:00 on each of the 13 days before today, archived
(a few voided), with departures of the forwarders on shift, cash or card payments, logical closing
dates and a few take-outs. They are in the database only: the simulator no longer lists them.

Travel times of the fortnight (departure to delivery): they depend on the zone and on the hour
of the departure, so that the travel-time model has something to learn. Each zone has its base
(Centre 14, North 19, East 24, River bank 29, South 33 minutes); the evening peak lasts longer and
costs more in the far zones (River bank +22 and South +26 minutes for departures from 17:00 to
22:00; East +10, Centre and North +4 from 18:00 to 20:00); lunch (12:00 to 14:00) adds 3 minutes;
each order gets a spread of -4 to +4 minutes from its id. The forwarder is back no earlier than
10 minutes after the delivery. The block at the end of `demo.sql` sets them (made by
`make_demo.py`); the cash server's `WAY_TIME` stays 30 minutes for every order.
""" % (history_count, 199 + history_count)
with open(OUT_MD, "w", encoding="utf-8") as f:
    f.write(md)
print("wrote", OUT_SQL, "and", OUT_MD)
