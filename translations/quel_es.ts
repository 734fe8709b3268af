<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Kept by hand, with every message of the studio, including those of code
     still to come. Running lupdate over the sources marks messages it does not
     find as vanished, and lrelease leaves those out: after any lupdate run,
     check that no message became type="vanished" or "obsolete", and never
     pass -no-obsolete. -->
<TS version="2.1" language="es_ES">
<context>
    <name>AboutApp</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:18pt; font-weight:600;&quot;&gt;Quelvo Studio&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600; font-style:italic; color:#55aaff;&quot;&gt;An easy way to improve Linguistic Research&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600; font-style:italic; color:#55aaff;&quot;&gt;Una forma sencilla de mejorar la investigación lingüística&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p align=&quot;justify&quot; style=&quot; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; background-color:#ffffff;&quot;&gt;&lt;span style=&quot; font-family:&apos;Helvetica Neue,Helvetica,Geneva,sans-serif&apos;; font-size:10pt; font-weight:600; color:#000000; background-color:#ffffff;&quot;&gt;Quelvo Studio is a multiplatform free software tool for linguistic research. It&apos;s designed to support the process of vocalization and speech recognition in speech therapy teaching by an easy variety of measurements and tasks like measuring duration, formants or pitch.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p align=&quot;justify&quot; style=&quot; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; background-color:#ffffff;&quot;&gt;&lt;span style=&quot; font-family:&apos;Helvetica Neue,Helvetica,Geneva,sans-serif&apos;; font-size:10pt; font-weight:600; color:#000000; background-color:#ffffff;&quot;&gt;Quelvo Studio es una herramienta multiplataforma de software libre para la investigación lingüística. Está pensada para apoyar el proceso de vocalización y reconocimiento del habla en la enseñanza de la logopedia mediante una variedad sencilla de medidas y tareas, como medir la duración, los formantes o el tono.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mac</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linux</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Android</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600; color:#000000;&quot;&gt;Free software for research and teaching.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600; color:#000000;&quot;&gt;Software libre para la investigación y la docencia.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Contact: &lt;a href=&quot;mailto:quelvo.studio@example.org&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;quelvo.studio@example.org&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChartSettingsDialog</name>
    <message>
        <source>Chart Settings</source>
        <translation>Configuración de gráficas</translation>
    </message>
    <message>
        <source>Energy Chart</source>
        <translation>Gráfica energética</translation>
    </message>
    <message>
        <source>Grosor - Linea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color - Linea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X Axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y Axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pitch Chart</source>
        <translation>Gráfica de tono</translation>
    </message>
    <message>
        <source>Spectrogram Chart</source>
        <translation>Espectrograma</translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectral</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compretion Factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Level&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Nivel&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Tolerance&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Tolerancia&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>FolderListView</name>
    <message>
        <source>No supported files founded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date modified:</source>
        <translation>Fecha de modificación:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Tamaño:</translation>
    </message>
    <message>
        <source>Date created:</source>
        <translation>Fecha de creación:</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Abrir carpeta</translation>
    </message>
    <message>
        <source>File %1 loaded</source>
        <translation>Archivo %1 cargado</translation>
    </message>
    <message>
        <source>File format not supported. Only mnocanal</source>
        <translation>Formato de archivo no soportado. Solo monocanal</translation>
    </message>
    <message>
        <source>Error reading file</source>
        <translation>Error al leer el archivo</translation>
    </message>
    <message>
        <source>Error while loading file %1</source>
        <translation>Error al cargar el archivo %1</translation>
    </message>
    <message>
        <source>Refresh %1</source>
        <translation>Recargar %1</translation>
    </message>
    <message>
        <source>Error refreshing file %1</source>
        <translation>Error al recargar el archivo %1</translation>
    </message>
    <message>
        <source>The sample rate of %1 Hz cannot be played: the audio output plays %2 Hz to %3 Hz.</source>
        <translation>La frecuencia de muestreo de %1 Hz no se puede reproducir: la salida de audio reproduce de %2 Hz a %3 Hz.</translation>
    </message>
</context>
<context>
    <name>LevelThreSholdDetector</name>
    <message>
        <source>Level Dector</source>
        <translation>Detector de nivel</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Quelvo Studio will try to detect the best level threshold and tolerance to estimate correctly the  speech&apos;s melodic componentes.&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt; font-weight:600;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Try to not speak during the process. When you get ready, click on  record button. It will takes a few seconds.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Quelvo Studio intentará detectar el mejor umbral de nivel y la mejor tolerancia para estimar correctamente las componentes melódicas del habla.&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt; font-weight:600;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Procure no hablar durante el proceso. Cuando esté listo, pulse el botón de grabar. Tardará unos segundos.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>No sound came from the audio input, so no level could be measured. Check the input in the record settings; the dials are unchanged.</source>
        <translation>No llegó sonido de la entrada de audio, así que no se pudo medir ningún nivel. Revise la entrada en la configuración de grabación; los diales no han cambiado.</translation>
    </message>
    <message>
        <source>The audio input delivers samples in a format that cannot be read, so no level could be measured; the dials are unchanged.</source>
        <translation>La entrada de audio entrega muestras en un formato que no se puede leer, así que no se pudo medir ningún nivel; los diales no han cambiado.</translation>
    </message>
    <message>
        <source>Only digital silence came from the audio input, so no level could be measured. Check the input in the record settings; the dials are unchanged.</source>
        <translation>De la entrada de audio solo llegó silencio digital, así que no se pudo medir ningún nivel. Revise la entrada en la configuración de grabación; los diales no han cambiado.</translation>
    </message>
    <message>
        <source>The audio input could not be recorded, so no level could be measured; the dials are unchanged.
%1</source>
        <translation>No se pudo grabar la entrada de audio, así que no se pudo medir ningún nivel; los diales no han cambiado.
%1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>QLV</source>
        <translation>Quelvo Studio</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Click to record speech signals </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Open an existing audio file </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save the current signal </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
    <message>
        <source>Print the current signal processing </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Pantalla completa</translation>
    </message>
    <message>
        <source>Toggle Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Settings</source>
        <translation>Configuración de grabación</translation>
    </message>
    <message>
        <source>Processing Settings</source>
        <translation>Configuración de procesamiento</translation>
    </message>
    <message>
        <source>Chart Settings</source>
        <translation>Configuración de gráficas</translation>
    </message>
    <message>
        <source>About QLV</source>
        <translation>Sobre Quelvo Studio</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Acerca de Qt</translation>
    </message>
    <message>
        <source>Energy  Chart</source>
        <translation>Gráfica Energética</translation>
    </message>
    <message>
        <source>Pitch Chart</source>
        <translation>Gráfica de tono</translation>
    </message>
    <message>
        <source>Spectrogram</source>
        <translation>Espectrograma</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Informe</translation>
    </message>
    <message>
        <source>Follow Us</source>
        <translation>Síguenos</translation>
    </message>
    <message>
        <source>Like This</source>
        <translation>Me gusta</translation>
    </message>
    <message>
        <source>Source Code</source>
        <translation>Código fuente</translation>
    </message>
    <message>
        <source>Estimate Levels</source>
        <translation>Estimar niveles</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglés</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Settings Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recorder is not available or not supported. Maybe your device settings may be blocking the microphone. It may be necessary to adjust Firewall settings to allow access.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms of 40 ms</source>
        <translation>%1 ms de 40 ms</translation>
    </message>
    <message>
        <source>%1 blocks dropped</source>
        <translation>%1 bloques descartados</translation>
    </message>
    <message>
        <source>%1 ms of audio missed</source>
        <translation>%1 ms de audio perdidos</translation>
    </message>
    <message>
        <source>Time (s)</source>
        <translation>Tiempo (s)</translation>
    </message>
    <message>
        <source>Energy (dB)</source>
        <translation>Energía (dB)</translation>
    </message>
    <message>
        <source>Normalized AZCR</source>
        <translation>AZCR normalizada</translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation>Frecuencia (Hz):</translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation>Configuración de audio</translation>
    </message>
    <message>
        <source>Device: </source>
        <translation>Dispositivo: </translation>
    </message>
    <message>
        <source>Codec: </source>
        <translation>Códec: </translation>
    </message>
    <message>
        <source>Samplerate:</source>
        <translation>Frecuencia de muestreo:</translation>
    </message>
    <message>
        <source>Container: </source>
        <translation>Contenedor: </translation>
    </message>
    <message>
        <source>Short Time Analysis</source>
        <translation>Análisis de tiempo corto</translation>
    </message>
    <message>
        <source>Window Time: </source>
        <translation>Tiempo de ventana: </translation>
    </message>
    <message>
        <source>Hope Time: </source>
        <translation>Tiempo de salto: </translation>
    </message>
    <message>
        <source>Buffer Time: </source>
        <translation>Tiempo de búfer: </translation>
    </message>
    <message>
        <source>Frequency Analysis</source>
        <translation>Análisis frecuencial</translation>
    </message>
    <message>
        <source>LPC order: </source>
        <translation>Orden LPC: </translation>
    </message>
    <message>
        <source>Cepstrum order: </source>
        <translation>Orden del cepstrum: </translation>
    </message>
    <message>
        <source>Filter Banks: </source>
        <translation>Bancos de filtros: </translation>
    </message>
    <message>
        <source>Results</source>
        <translation>Resultados</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Export Chart As File</source>
        <translation>Exportar gráfica como archivo</translation>
    </message>
    <message>
        <source>JPEG (*.jpg)
BMP (*.bmp)
PNG (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart not available: </source>
        <translation>Gráfica no disponible: </translation>
    </message>
    <message>
        <source>The report could not be printed.</source>
        <translation>No se pudo imprimir el informe.</translation>
    </message>
    <message>
        <source>The report could not be printed to %1.</source>
        <translation>No se pudo imprimir el informe en %1.</translation>
    </message>
    <message>
        <source>The chart was not saved to %1: the name must end in .jpg, .jpeg, .bmp or .png.</source>
        <translation>La gráfica no se guardó en %1: el nombre debe terminar en .jpg, .jpeg, .bmp o .png.</translation>
    </message>
    <message>
        <source>The chart was not saved to %1: the chart has no picture.</source>
        <translation>La gráfica no se guardó en %1: la gráfica no tiene imagen.</translation>
    </message>
    <message>
        <source>The chart could not be saved to %1.</source>
        <translation>No se pudo guardar la gráfica en %1.</translation>
    </message>
    <message>
        <source>The chart could not be copied: it has no picture.</source>
        <translation>No se pudo copiar la gráfica: no tiene imagen.</translation>
    </message>
    <message>
        <source>Recovered unfinished recording %1 (%2 s)</source>
        <translation>Grabación sin terminar %1 recuperada (%2 s)</translation>
    </message>
    <message>
        <source>%1 already holds a recording of %2 s. Replace it with a new one?</source>
        <translation>%1 ya contiene una grabación de %2 s. ¿Reemplazarla por una nueva?</translation>
    </message>
    <message>
        <source>%1 already holds a recording of %2 KiB. Replace it with a new one?</source>
        <translation>%1 ya contiene una grabación de %2 KiB. ¿Reemplazarla por una nueva?</translation>
    </message>
    <message>
        <source>Replace Recording</source>
        <translation>Reemplazar grabación</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Reemplazar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>Recording into %1 failed: %2</source>
        <translation>Falló la grabación en %1: %2</translation>
    </message>
    <message>
        <source>The audio input delivers no sound; the recording into %1 was abandoned.</source>
        <translation>La entrada de audio no entrega sonido; se abandonó la grabación en %1.</translation>
    </message>
    <message>
        <source>At least %1 s of audio were lost while recording into %2: more came at once than the capture holds (%3 s). The file is that much shorter; the charts show the gaps.</source>
        <translation>Se perdieron al menos %1 s de audio al grabar en %2: llegó de una vez más de lo que la captura retiene (%3 s). El archivo es más corto en esa misma medida; las gráficas muestran los huecos.</translation>
    </message>
    <message>
        <source>The recorder is not set up.</source>
        <translation>La grabadora no está configurada.</translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished in time; what it holds was kept.</source>
        <translation>La grabación en %1 no pudo terminarse a tiempo; se conservó lo que contiene.</translation>
    </message>
    <message>
        <source>no space is left on the device</source>
        <translation>no queda espacio en el dispositivo</translation>
    </message>
    <message>
        <source>the audio input is not available</source>
        <translation>la entrada de audio no está disponible</translation>
    </message>
    <message>
        <source>the codec %1 cannot be stored in the container %2</source>
        <translation>el códec %1 no puede guardarse en el contenedor %2</translation>
    </message>
    <message>
        <source>Cannot record into %1: %2.</source>
        <translation>No se puede grabar en %1: %2.</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>es una carpeta</translation>
    </message>
    <message>
        <source>it is a named pipe</source>
        <translation>es una tubería con nombre</translation>
    </message>
    <message>
        <source>it is a device</source>
        <translation>es un dispositivo</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>no es un archivo normal</translation>
    </message>
    <message>
        <source>The disk holding %1 is full: the recording stopped, and %2 s of audio were kept.</source>
        <translation>El disco de %1 está lleno: la grabación se detuvo y se conservaron %2 s de audio.</translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished in time; it held no audio.</source>
        <translation>La grabación en %1 no pudo terminarse a tiempo; no contenía audio.</translation>
    </message>
    <message>
        <source>%1 is being recorded into by another recording (in this studio or another one); it was left as it is. Choose another file in Record Settings.</source>
        <translation>Otra grabación (de este estudio o de otro) está grabando en %1; no se ha tocado. Elija otro archivo en la configuración de grabación.</translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished.</source>
        <translation>La grabación en %1 no pudo terminarse.</translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished before the studio quit.</source>
        <translation>La grabación en %1 no pudo terminarse antes de que el estudio se cerrara.</translation>
    </message>
    <message>
        <source>%1 is being recorded, but it could not be entered in the studio&apos;s list of takes (%2): if the studio is killed or the power fails now, the next start cannot repair it.</source>
        <translation>Se está grabando %1, pero no pudo anotarse en la lista de tomas del estudio (%2): si el estudio se cierra a la fuerza o se corta la corriente ahora, el próximo inicio no podrá repararla.</translation>
    </message>
    <message>
        <source>Recording into %1 failed: the folder %2 does not exist.</source>
        <translation>Falló la grabación en %1: la carpeta %2 no existe.</translation>
    </message>
    <message>
        <source>The recording did not start: %1 is still held by an earlier recording whose audio input stopped delivering sound. Press Record again to record under another name.</source>
        <translation>La grabación no empezó: %1 sigue ocupado por una grabación anterior cuya entrada de audio dejó de entregar sonido. Pulse Grabar de nuevo para grabar con otro nombre.</translation>
    </message>
    <message>
        <source>another studio kept it locked</source>
        <translation>otro estudio la mantuvo bloqueada</translation>
    </message>
    <message>
        <source>it cannot be written: %1</source>
        <translation>no se puede escribir: %1</translation>
    </message>
    <message>
        <source>its folder %1 cannot be made</source>
        <translation>no se puede crear su carpeta %1</translation>
    </message>
    <message>
        <source>its lock file cannot be made in %1</source>
        <translation>no se puede crear su archivo de bloqueo en %1</translation>
    </message>
</context>
<context>
    <name>RecorderCalibrationSource</name>
    <message>
        <source>No temporary file can be made for the calibration recording in %1.</source>
        <translation>No se puede crear un archivo temporal para la grabación de calibración en %1.</translation>
    </message>
</context>
<context>
    <name>WavReader</name>
    <message>
        <source>Playback of %1 could not start: the audio output is not available.</source>
        <translation>La reproducción de %1 no pudo comenzar: la salida de audio no está disponible.</translation>
    </message>
    <message>
        <source>Playback of %1 stopped: the connection to the sound server was lost.</source>
        <translation>La reproducción de %1 se detuvo: se perdió la conexión con el servidor de sonido.</translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the connection to the sound server was lost. Restart the studio to play again.</source>
        <translation>La reproducción de %1 no pudo empezar: se perdió la conexión con el servidor de sonido. Reinicie el estudio para volver a reproducir.</translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the sound server cannot be reached yet. Try again in a few seconds.</source>
        <translation>La reproducción de %1 no pudo empezar: todavía no se puede acceder al servidor de sonido. Vuelva a intentarlo en unos segundos.</translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the sound server has no output device. Press Play again once it has one.</source>
        <translation>La reproducción de %1 no pudo empezar: el servidor de sonido no tiene ningún dispositivo de salida. Pulse Reproducir de nuevo cuando tenga uno.</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>The sample rate of %1 Hz is below the lowest the studio records and plays, %2 Hz: choose another rate in the recorder settings.</source>
        <translation>La frecuencia de muestreo de %1 Hz está por debajo de la mínima con la que el estudio graba y reproduce, %2 Hz: elija otra en los ajustes de la grabadora.</translation>
    </message>
    <message>
        <source>Recording into %1 failed: it is on a read-only disk, which cannot be written.</source>
        <translation>Falló la grabación en %1: está en un disco de solo lectura, en el que no se puede escribir.</translation>
    </message>
    <message>
        <source>Recording into %1 failed: the file or its folder cannot be written (no permission).</source>
        <translation>Falló la grabación en %1: no se puede escribir en el archivo ni en su carpeta (sin permiso).</translation>
    </message>
    <message>
        <source>Recording into %1 failed: the sound server cannot be reached, so the audio input delivers only silence.</source>
        <translation>Falló la grabación en %1: no se puede conectar con el servidor de sonido, así que la entrada de audio solo entrega silencio.</translation>
    </message>
</context>
<context>
    <name>WavReader</name>
    <message>
        <source>Playback of %1 could not start: the sound server cannot be reached. Press Play again once it is running.</source>
        <translation>La reproducción de %1 no pudo empezar: no se puede acceder al servidor de sonido. Pulse Reproducir de nuevo cuando esté en marcha.</translation>
    </message>
</context>
</TS>
