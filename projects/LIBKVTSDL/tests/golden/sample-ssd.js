var SSDWearGaugeReportJSON = { 
   "SSDWearGaugeReport" : 
   {
      "MetaPropertyList" : 
      [
         {
            "id" : "ZOR Version",
            "value" : "1.0"
         }, 
         {
            "id" : "Diagnostic Module Version",
            "value" : "2.0"
         }, 
         {
            "id" : "Time Generated",
            "value" : "Monday"
         }
      ],
      "DeviceList" : 
      [
         {
            "deviceType" : "ArrayController",
            "id" : "C2",
            "isEmbedded" : "True",
            "marketingName" : "Controller 2",
            "DeviceList" : 
            [
               {
                  "deviceType" : "PhysicalDrive",
                  "id" : "D1",
                  "marketingName" : "Drive 1","SSDWearGauge" : [                     {
                        "id" : "Usage Remaining",
                        "value" : "97%"
                     }],"PhysicalDriveInfo" : []
               }
            ]
         }
      ]
   }
}