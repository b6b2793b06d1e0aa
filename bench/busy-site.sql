-- The orders of a busy delivery site, for the benchmarks and the README's performance table.
-- {ORDERS} orders spread evenly over the {DAYS} days that end today (the last one today), in an
-- empty delivery database made from share/sql/schema.sql. Every order carries what a real one
-- carries: the cash server's stored answer in FULL_DATA (about 3.5 KB: the GetOrder answer as the
-- simulator sends it and the comparison thread stores it, twelve dishes with Cyrillic names in
-- two sessions, modifiers and a combo, the order's sums agreeing with the row), a note in
-- ADV_INFO on every other order, a client with an address per four orders (streets, zones, two
-- restaurants), and a departure row for every order sent (statuses 3, 4, 5).
--
-- bench/busy-site.sh DATABASE ORDERS DAYS fills a database with it through isql; the benchmarks
-- replace {ORDERS} and {DAYS} and run it through the station's own connection.

SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE n INTEGER = {ORDERS};
  DECLARE days INTEGER = {DAYS};
  DECLARE i INTEGER = 0;
  DECLARE k INTEGER;
  DECLARE c INTEGER;
  DECLARE st SMALLINT;
  DECLARE visit INTEGER;
  DECLARE ident INTEGER;
  DECLARE first_day TIMESTAMP;
  DECLARE t TIMESTAMP;
  DECLARE summ DOUBLE PRECISION;
  DECLARE answer VARCHAR(8000) CHARACTER SET WIN1251;
  DECLARE dish VARCHAR(60) CHARACTER SET WIN1251;
  DECLARE item VARCHAR(1000) CHARACTER SET WIN1251;
  DECLARE first_lines VARCHAR(6000) CHARACTER SET WIN1251;
  DECLARE later_lines VARCHAR(3000) CHARACTER SET WIN1251;
  DECLARE mod1 VARCHAR(60) CHARACTER SET WIN1251;
  DECLARE mod2 VARCHAR(60) CHARACTER SET WIN1251;
  DECLARE mod1_price INTEGER;
  DECLARE j INTEGER;
  DECLARE qty INTEGER;
  DECLARE price BIGINT;
  DECLARE amount BIGINT;
  DECLARE total BIGINT;
  DECLARE pieces INTEGER;
  DECLARE zone INTEGER;
  DECLARE fwd INTEGER;
  DECLARE deleted SMALLINT;
  DECLARE nl CHAR(2);
  DECLARE note VARCHAR(100) CHARACTER SET WIN1251;
  -- A date-time attribute as the cash server writes it (name="2026-01-31T18:05:00"), left out
  -- when there is no such time.
  DECLARE FUNCTION time_attr(name VARCHAR(30), v TIMESTAMP) RETURNS VARCHAR(60) AS
  BEGIN
    RETURN IIF(v IS NULL, '', ' ' || name || '="'
                              || SUBSTRING(OVERLAY(CAST(v AS VARCHAR(24)) PLACING 'T' FROM 11 FOR 1) FROM 1 FOR 19) || '"');
  END
BEGIN
  nl = ASCII_CHAR(13) || ASCII_CHAR(10);
  first_day = DATEADD(DAY, 1 - days, CAST(CURRENT_DATE AS TIMESTAMP));

  UPDATE OR INSERT INTO DLV_RESTAURANTS (RESTAURANT_ID, RESTAURANT_NAME, DELETED, WORKING)
    VALUES (1, 'Центральный', 0, 1) MATCHING (RESTAURANT_ID);
  UPDATE OR INSERT INTO DLV_RESTAURANTS (RESTAURANT_ID, RESTAURANT_NAME, DELETED, WORKING)
    VALUES (2, 'На набережной', 0, 1) MATCHING (RESTAURANT_ID);
  k = 1;
  WHILE (k <= 12) DO
  BEGIN
    UPDATE OR INSERT INTO DLV_STREETS (STREET_ID, STREET_NAME, F_USE, DELETED, TOWN_ID)
      VALUES (:k, DECODE(MOD(:k, 6), 0, 'Тверская ул.', 1, 'Садовая-Кудринская ул.', 2, 'Ленинский пр-т',
                         3, 'Набережная ул.', 4, 'Проспект Мира', 'Большая Пироговская ул.') || ' ' || :k, 1, 0, 1)
      MATCHING (STREET_ID);
    k = k + 1;
  END
  k = 1;
  WHILE (k <= 6) DO
  BEGIN
    UPDATE OR INSERT INTO DLV_ZONES (ZONE_ID, ZONE_NAME, DELETED, RESTAURANT_ID)
      VALUES (:k, 'Зона доставки ' || :k, 0, 1 + MOD(:k, 2)) MATCHING (ZONE_ID);
    k = k + 1;
  END

  -- A client and an address per four orders.
  c = 0;
  WHILE (c < (n + 3) / 4) DO
  BEGIN
    INSERT INTO DLV_CLIENTS (CLIENT_ID, F_NAME, L_NAME, M_NAME, DELETED, ORDERS_COUNT, E_MAIL)
      VALUES (:c + 1000001,
              DECODE(MOD(:c, 8), 0, 'Иван', 1, 'Мария', 2, 'Александр', 3, 'Екатерина', 4, 'Дмитрий', 5, 'Ольга',
                     6, 'Сергей', 'Анастасия'),
              DECODE(MOD(:c / 8, 8), 0, 'Смирнов', 1, 'Кузнецова', 2, 'Попов', 3, 'Васильева', 4, 'Петров',
                     5, 'Соколова', 6, 'Михайлов', 'Новикова'),
              DECODE(MOD(:c / 64, 4), 0, 'Иванович', 1, 'Петровна', 2, 'Сергеевич', 'Александровна'),
              0, 4, 'client' || :c || '@example.com');
    INSERT INTO DLV_ADDRESSES (ADDRESS_ID, CLIENT_ID, STREET_ID, HOUSE, BUILDING, FLAT, FLOOR, ENTRY, IS_MAIN,
                               DELETED, ZONE_ID, RESTAURANT_ID)
      VALUES (:c + 2000001, :c + 1000001, 1 + MOD(:c, 12), 1 + MOD(:c, 97), MOD(:c, 3), 1 + MOD(:c, 240),
              1 + MOD(:c, 12), 1 + MOD(:c, 6), 1, 0, 1 + MOD(:c, 6), 1 + MOD(:c, 2));
    c = c + 1;
  END

  WHILE (i < n) DO
  BEGIN
    -- From the first day's midnight to two hours before the last day ends.
    t = DATEADD(SECOND, CAST(i AS BIGINT) * (days * 86400 - 7200) / n, first_day);
    c = i / 4;
    visit = 100000 + i;
    ident = MOD(i, 999) + 1;
    st = DECODE(MOD(i, 20), 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 4, 6, 7, 7, 6, 5);
    zone = 1 + MOD(c, 6);
    fwd = IIF(st >= 3 AND st <> 7, 2001 + MOD(i, 6), NULL);
    deleted = IIF(MOD(i, 50) = 0, 1, 0);
    note = IIF(MOD(i, 2) = 0, 'Домофон ' || MOD(i, 90) || ', подъезд ' || (1 + MOD(i, 6))
                              || ', позвонить за 10 минут. Сдача с 5000.', NULL);

    -- The cash server's answer to GetOrder as the comparison thread stores it (CR LF line ends):
    -- twelve dishes, the last three added later in a second session; some dishes carry
    -- modifiers (one of them paid), the blini are a combo of two components.
    first_lines = '';
    later_lines = '';
    total = 0;
    pieces = 0;
    k = 0;
    WHILE (k < 12) DO
    BEGIN
      j = MOD(i + k, 9);
      dish = DECODE(j, 0, 'Борщ украинский с пампушками', 1, 'Пельмени сибирские домашние',
                    2, 'Салат Цезарь с курицей', 3, 'Блины с красной икрой', 4, 'Шашлык из свиной шеи',
                    5, 'Морс клюквенный 0,5 л', 6, 'Хачапури по-аджарски', 7, 'Солянка сборная мясная',
                    'Пирожки с капустой (3 шт.)');
      mod1 = DECODE(j, 0, 'Сметана', 1, 'Сметана', 2, 'Без гренок', 4, 'Соус ткемали', 6, 'Дополнительное яйцо',
                    7, 'Лимон');
      mod1_price = DECODE(j, 4, 4000, 6, 3000, 0);
      mod2 = DECODE(j, 0, 'Пампушки с чесноком', 1, 'Зелень', 4, 'Лук маринованный', 7, 'Сметана');
      qty = IIF(MOD(i + k, 4) = 0, 2000, 1000);
      price = 25000 + j * 1000;
      amount = price * qty / 1000;
      item = '      <' || TRIM(IIF(j = 3, 'Combo', 'Dish')) || ' name="' || dish || '" price="' || price
          || '" quantity="' || qty || '" amount="' || amount || '"';
      IF (j = 3) THEN
        item = item || '>' || nl
            || '        <Dish name="Блины" price="0" quantity="' || qty || '" amount="0">' || nl
            || '          <Modifier name="Сливочное масло" price="0" count="1" amount="0" />' || nl
            || '        </Dish>' || nl
            || '        <Dish name="Икра красная" price="0" quantity="' || qty || '" amount="0" />' || nl
            || '      </Combo>' || nl;
      ELSE IF (mod1 IS NULL) THEN
        item = item || ' />' || nl;
      ELSE
      BEGIN
        item = item || '>' || nl || '        <Modifier name="' || mod1 || '" price="' || mod1_price
            || '" count="1" amount="' || mod1_price || '" />' || nl;
        IF (mod2 IS NOT NULL) THEN
          item = item || '        <Modifier name="' || mod2 || '" price="0" count="1" amount="0" />' || nl;
        item = item || '      </Dish>' || nl;
        amount = amount + mod1_price;
      END
      total = total + amount;
      pieces = pieces + qty / 1000;
      IF (k < 9) THEN
        first_lines = first_lines || item;
      ELSE
        later_lines = later_lines || item;
      k = k + 1;
    END
    summ = total / 100e0;
    answer = '<?xml version="1.0" encoding="utf-8"?>' || nl
          || '<VX7QueryResult ErrorText="">' || nl
          || '  <Order visit="' || visit || '" orderIdent="' || ident || '" orderSum="' || total
          || '" version="3" discountSum="0" paid="' || IIF(st = 5, 1, 0) || '" cancelled="' || deleted
          || '" persistentComment="Позвонить за 10 минут до приезда" nonPersistentComment="' || COALESCE(note, '')
          || '" totalPieces="'
          || pieces || '" cookMins="25" orderName="' || ident || '" deliveryState="' || st || '">' || nl
          || '    <OrderType id="' || IIF(MOD(i, 10) = 0, 1, 2) || '" />' || nl
          || '    <OrderCategory id="1" />' || nl
          || '    <DeliveryBlock deliveryState="' || st || '" zoneID="' || zone || '" zoneName="Зона доставки '
          || zone || '"' || time_attr('deliveryTime', DATEADD(MINUTE, 60, t))
          || time_attr('travelTime', TIMESTAMP '1899-12-30 00:30:00')
          || time_attr('forwarderSendTime', IIF(st IN (3, 4, 5), DATEADD(MINUTE, 30, t), NULL))
          || time_attr('forwarderReturnTime', IIF(st IN (4, 5), DATEADD(MINUTE, 80, t), NULL))
          || time_attr('realDeliveryTime', IIF(st IN (4, 5), DATEADD(MINUTE, 64, t), NULL)) || ' />' || nl
          || IIF(fwd IS NULL, '', '    <Forwarder id="' || fwd || '" />' || nl)
          || '    <Session printed="' || IIF(st = 1, 0, 1) || '"' || time_attr('remindTime', t)
          || time_attr('readyTime', IIF(st IN (3, 4, 5, 7), DATEADD(MINUTE, 25, t), NULL)) || '>' || nl
          || first_lines
          || '    </Session>' || nl
          || '    <Session printed="' || IIF(st = 1, 0, 1) || '"' || time_attr('remindTime', DATEADD(MINUTE, 5, t))
          || '>' || nl
          || later_lines
          || '    </Session>' || nl
          || '  </Order>' || nl
          || '</VX7QueryResult>' || nl;

    INSERT INTO DLV_ORDERS (ORDER_ID, GUEST_ID, ADDRESS_ID, APPLY_TIME, WORK_TIME, STATUS, ORDER_SUMM, PAYED_SUMM,
                            EXPEDITOR_ID, EXPEDITOR_NAME, WAIT_DELIVERY_TIME, REAL_DELIVERY_TIME, WAY_TIME, DELETED,
                            DISCOUNT, PRODUCTION_TIME, DLV_TYPE, SUMM_WCD, DATE_INSERT, DATE_MODIFY, OPERATOR_ID,
                            OPERATOR_NAME, RESTAURANT_ID, SOURCE_ID, ADV_INFO, ORDER_NUM, CALCSENDEXP, FULL_DATA,
                            VX7VISIT, VX7IDENT, VX7OTYPE, ORDER_VERSION, MONEY_ID, MONEY_NAME, MONEY_TYPE_NAME)
      VALUES (CAST(:visit AS BIGINT) * 1000000 + :ident, :c + 1000001, :c + 2000001, :t, DATEADD(MINUTE, 8, :t), :st,
              :summ, IIF(:st = 5, :summ, 0), :fwd,
              IIF(:fwd IS NOT NULL, DECODE(MOD(:i, 6), 0, 'Иван Соколов', 1, 'Павел Орлов', 2, 'Дмитрий Волков',
                                                3, 'Сергей Козлов', 4, 'Андрей Лебедев', 'Николай Морозов'), NULL),
              DATEADD(MINUTE, 60, :t), IIF(:st IN (4, 5), DATEADD(MINUTE, 64, :t), NULL),
              TIMESTAMP '1899-12-30 00:30:00', :deleted, 0, TIMESTAMP '1899-12-30 00:25:00',
              IIF(MOD(:i, 10) = 0, 1, 0), :summ, :t, DATEADD(MINUTE, 5, :t), 1002, 'Мария Иванова',
              1 + MOD(:i, 2), 21,
              :note,
              '' || :ident, DATEADD(MINUTE, 30, :t), :answer, :visit, :ident, IIF(MOD(:i, 10) = 0, 1, 2), 3, 1, 'Рубль', 'Наличные');

    IF (st IN (3, 4, 5)) THEN
      INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME, RETURN_TIME, EXPEDITOR_NAME)
        VALUES (CAST(:visit AS BIGINT) * 1000000 + :ident, 2001 + MOD(:i, 6), DATEADD(MINUTE, 30, :t),
                IIF(:st = 3, NULL, DATEADD(MINUTE, 80, :t)),
                DECODE(MOD(:i, 6), 0, 'Иван Соколов', 1, 'Павел Орлов', 2, 'Дмитрий Волков', 3, 'Сергей Козлов',
                       4, 'Андрей Лебедев', 'Николай Морозов'));
    i = i + 1;
  END
END^

SET TERM ; ^
