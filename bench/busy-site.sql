-- The orders of a busy delivery site, for the benchmarks and the README's performance table.
-- {ORDERS} orders spread evenly over the {DAYS} days that end today (the last one today), in an
-- empty delivery database made from share/sql/schema.sql. Every order carries what a real one
-- carries: the cash server's stored answer in FULL_DATA (about 3.5 KB of XML, Cyrillic dish
-- names), a note in ADV_INFO on every other order, a client with an address per four orders
-- (streets, zones, two restaurants), and a departure row for every order sent (statuses 3, 4, 5).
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
BEGIN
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
    summ = 350 + MOD(i * 37, 4200);

    -- The cash server's answer as the comparison thread stores it.
    answer = '<RK7QueryResult ServerVersion="7.5.2.110" XmlVersion="239" Status="Ok" CMD="GetOrder">'
          || '<Order visit="' || visit || '" orderIdent="' || ident || '" guid="{8E2F' || visit
          || '-0C4B-4A77-9A1E-' || (100000000000 + i) || '}" url="/' || visit || '/' || ident
          || '" orderName="' || ident || '" version="3" crc32="' || (1000000 + i * 7)
          || '" orderSum="' || CAST(summ * 100 AS INTEGER) || '" unpaidSum="' || CAST(summ * 100 AS INTEGER)
          || '" discountSum="0" totalPieces="11" seqNumber="' || i || '" paid="0" finished="0" persistentComment="'
          || 'Позвонить за 10 минут до приезда" openTime="' || t || '">'
          || '<Creator id="1002" code="2" name="Мария Иванова"/><Waiter id="1002" code="2" name="Мария Иванова"/>'
          || '<OrderType id="2" code="2" name="Доставка"/><Table id="1" code="1" name="Доставка 1"/>'
          || '<Guests count="1"/><ExternalProps><Prop name="DeliveryTime" value="' || DATEADD(HOUR, 1, t)
          || '"/><Prop name="Phone" value="+7 495 ' || (1000000 + c) || '"/></ExternalProps><Session uni="1" '
          || 'line_guid="{A1' || visit || '}" state="1" sessionID="1" isDraft="0" remindTime="'
          || t || '"><Station id="15001" code="1" name="Касса доставки"/><Author id="1002" code="2" '
          || 'name="Мария Иванова"/>';
    k = 0;
    WHILE (k < 11) DO
    BEGIN
      dish = DECODE(MOD(i + k, 9), 0, 'Борщ украинский с пампушками', 1, 'Пельмени сибирские домашние',
                    2, 'Салат Цезарь с курицей', 3, 'Блины с красной икрой', 4, 'Шашлык из свиной шеи',
                    5, 'Морс клюквенный 0,5 л', 6, 'Хачапури по-аджарски', 7, 'Солянка сборная мясная',
                    'Пирожки с капустой (3 шт.)');
      answer = answer || '<Dish id="' || (1000 + MOD(i + k, 9)) || '" code="' || (100 + MOD(i + k, 9))
            || '" name="' || dish || '" uni="' || (k + 1) || '" line_guid="{B' || visit || '-' || k
            || '}" state="1" guid="{C' || visit || '-' || k || '}" price="' || (25000 + MOD(i + k, 9) * 1000)
            || '" amount="1000" sum="' || (25000 + MOD(i + k, 9) * 1000)
            || '" quantity="1" seat="0" categ="Горячие блюда"/>';
      k = k + 1;
    END
    answer = answer || '<Prepay id="1" code="1" name="Наличные" amount="' || CAST(summ * 100 AS INTEGER)
          || '"/></Session><DeliveryBlock address="Тверская ул., д. ' || (1 + MOD(c, 97)) || ', кв. '
          || (1 + MOD(c, 240)) || '" client="' || (c + 1000001) || '" zone="' || (1 + MOD(c, 6))
          || '"/></Order></RK7QueryResult>';

    INSERT INTO DLV_ORDERS (ORDER_ID, GUEST_ID, ADDRESS_ID, APPLY_TIME, WORK_TIME, STATUS, ORDER_SUMM, PAYED_SUMM,
                            EXPEDITOR_ID, EXPEDITOR_NAME, WAIT_DELIVERY_TIME, REAL_DELIVERY_TIME, WAY_TIME, DELETED,
                            DISCOUNT, PRODUCTION_TIME, DLV_TYPE, SUMM_WCD, DATE_INSERT, DATE_MODIFY, OPERATOR_ID,
                            OPERATOR_NAME, RESTAURANT_ID, SOURCE_ID, ADV_INFO, ORDER_NUM, CALCSENDEXP, FULL_DATA,
                            VX7VISIT, VX7IDENT, VX7OTYPE, ORDER_VERSION, MONEY_ID, MONEY_NAME, MONEY_TYPE_NAME)
      VALUES (CAST(:visit AS BIGINT) * 1000000 + :ident, :c + 1000001, :c + 2000001, :t, DATEADD(MINUTE, 8, :t), :st,
              :summ, IIF(:st = 5, :summ * 0.9, 0), IIF(:st >= 3 AND :st <> 7, 2001 + MOD(:i, 6), NULL),
              IIF(:st >= 3 AND :st <> 7, DECODE(MOD(:i, 6), 0, 'Иван Соколов', 1, 'Павел Орлов', 2, 'Дмитрий Волков',
                                                3, 'Сергей Козлов', 4, 'Андрей Лебедев', 'Николай Морозов'), NULL),
              DATEADD(MINUTE, 60, :t), IIF(:st IN (4, 5), DATEADD(MINUTE, 64, :t), NULL),
              TIMESTAMP '1899-12-30 00:30:00', IIF(MOD(:i, 50) = 0, 1, 0), 0, TIMESTAMP '1899-12-30 00:25:00',
              IIF(MOD(:i, 10) = 0, 1, 0), :summ * 0.9, :t, DATEADD(MINUTE, 5, :t), 1002, 'Мария Иванова',
              1 + MOD(:i, 2), 21,
              IIF(MOD(:i, 2) = 0, 'Домофон ' || MOD(:i, 90) || ', подъезд ' || (1 + MOD(:i, 6))
                                  || ', позвонить за 10 минут. Сдача с 5000.', NULL),
              '' || :ident, DATEADD(MINUTE, 30, :t), :answer, :visit, :ident, 2, 3, 1, 'Рубль', 'Наличные');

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
