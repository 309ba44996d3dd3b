/* The inventory database as shipped: the base tables, procedures and seed
   rows at schema version 0.  The program brings it to the newest version
   with its numbered upgrade steps at the first start.  Run by isql-fb in
   embedded mode at build time; the working directory receives the file. */
SET SQL DIALECT 3;
CREATE DATABASE 'lumbrel.fdb' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;

CREATE GENERATOR gen_location_id;
CREATE GENERATOR gen_item_id;
CREATE GENERATOR gen_item_image_id;

/* Top-level locations have PARENT_ID 0 and items may sit at location 0 (the
   root, which has no row), so neither column can carry a foreign key; the
   delete trigger below cascades instead. */
CREATE TABLE LOCATION (
  ID INTEGER NOT NULL,
  TYPE_ID INTEGER NOT NULL,
  NAME VARCHAR(200),
  PARENT_ID INTEGER NOT NULL,
  CONSTRAINT PK_LOCATION PRIMARY KEY (ID));
CREATE INDEX IX_LOCATION_PARENT ON LOCATION (PARENT_ID);

CREATE TABLE ITEM (
  ID INTEGER NOT NULL,
  LOCATION_ID INTEGER NOT NULL,
  CONSTRAINT PK_ITEM PRIMARY KEY (ID));
CREATE INDEX IX_ITEM_LOCATION ON ITEM (LOCATION_ID);

CREATE TABLE ITEM_PROPERTY (
  ITEM_ID INTEGER NOT NULL,
  PROPERTY_NAME VARCHAR(100) NOT NULL,
  PROPERTY_VALUE VARCHAR(8000),
  CONSTRAINT FK_ITEM_PROPERTY_1 FOREIGN KEY (ITEM_ID) REFERENCES ITEM (ID)
    ON UPDATE CASCADE ON DELETE CASCADE);

/* DATUM may be NULL: imported notes can come without a date.  COST is free
   text as the user typed it. */
CREATE TABLE ITEM_NOTE (
  ITEM_ID INTEGER NOT NULL,
  DATUM DATE,
  DESCRIPTION VARCHAR(2000),
  COST VARCHAR(100),
  CONSTRAINT FK_ITEM_NOTE_1 FOREIGN KEY (ITEM_ID) REFERENCES ITEM (ID)
    ON UPDATE CASCADE ON DELETE CASCADE);

CREATE TABLE ITEM_IMAGE (
  IMAGE_NUMBER INTEGER NOT NULL,
  ITEM_ID INTEGER NOT NULL,
  IMAGE BLOB SUB_TYPE 0,
  IMAGE_THUMBNAIL BLOB SUB_TYPE 0,
  CONSTRAINT PK_ITEM_IMAGE PRIMARY KEY (IMAGE_NUMBER),
  CONSTRAINT FK_ITEM_IMAGE_1 FOREIGN KEY (ITEM_ID) REFERENCES ITEM (ID)
    ON UPDATE CASCADE ON DELETE CASCADE);

CREATE TABLE category (
  name VARCHAR(200) NOT NULL,
  CONSTRAINT PK_CATEGORY PRIMARY KEY (name));

SET TERM ^ ;

CREATE PROCEDURE SAVE_LOCATION (ID INTEGER, TYPE_ID INTEGER, NAME VARCHAR(200), PARENT_ID INTEGER)
RETURNS (LOCATION_ID INTEGER) AS
BEGIN
  if (id is null or id = 0) then id = gen_id(gen_location_id, 1);
  if (not exists(select 1 from LOCATION where id = :id)) then
    INSERT INTO LOCATION (id, type_id, name, parent_id) VALUES (:id, :type_id, :name, :parent_id);
  else
    update LOCATION set NAME = :name, PARENT_ID = :parent_id, TYPE_ID = :type_id where ID = :id;
  LOCATION_ID = ID;
  SUSPEND;
END^

CREATE PROCEDURE SAVE_ITEM (ID INTEGER, LOCATION_ID INTEGER) RETURNS (ITEM_ID INTEGER) AS
BEGIN
  if (id is null or id = 0) then id = gen_id(gen_item_id, 1);
  update or insert into ITEM (ID, LOCATION_ID) values (:id, :location_id) matching (ID);
  ITEM_ID = ID;
  SUSPEND;
END^

/* Removes the category only when no item uses it; answers how many do. */
CREATE PROCEDURE delete_category (name VARCHAR(200)) RETURNS (items_using INTEGER) AS
BEGIN
  select count(*) from ITEM_PROPERTY p
   where p.PROPERTY_NAME = 'Category' and p.PROPERTY_VALUE = :name into :items_using;
  if (items_using = 0) then delete from category c where c.name = :name;
  SUSPEND;
END^

CREATE PROCEDURE copy_images (source_id INTEGER, target_id INTEGER) AS
BEGIN
  insert into ITEM_IMAGE (IMAGE_NUMBER, ITEM_ID, IMAGE, IMAGE_THUMBNAIL)
    select gen_id(gen_item_image_id, 1), :target_id, IMAGE, IMAGE_THUMBNAIL
      from ITEM_IMAGE where ITEM_ID = :source_id order by IMAGE_NUMBER;
END^

/* Deleting a location takes its sublocations (the trigger fires again for
   each of them) and its items; the items' foreign keys take their
   properties, notes and photos. */
CREATE TRIGGER LOCATION_AD FOR LOCATION AFTER DELETE AS
BEGIN
  delete from LOCATION where PARENT_ID = old.ID;
  delete from ITEM where LOCATION_ID = old.ID;
END^

SET TERM ; ^

/* The recycle bin (type 5) is never created by the program. */
INSERT INTO LOCATION (ID, TYPE_ID, NAME, PARENT_ID) VALUES (1, 5, 'Recycle bin', 0);
SET GENERATOR gen_location_id TO 1;
INSERT INTO category (name) VALUES ('Other');
COMMIT;
